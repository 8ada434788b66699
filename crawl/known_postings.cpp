#include "crawl/known_postings.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "common/platform.h"
#include "crawl/csv_output.h"
#include "crawl/workbook_output.h"
#include "crawl/workbook_reader.h"
#include "extract/job_record.h"

namespace tovaro {

namespace {

// ---- The hash ----

constexpr std::uint64_t kSeed = 0x243F6A8885A308D3;
constexpr std::uint64_t kMulA = 0xA0761D6478BD642F;
constexpr std::uint64_t kMulB = 0xE7037ED1A0B428DB;

__extension__ typedef unsigned __int128 Uint128; // GCC and Clang; the marker keeps -Wpedantic quiet

// The 128-bit product folded to 64 bits: every input bit reaches every output bit.
std::uint64_t Fold(std::uint64_t a, std::uint64_t b)
{
    const Uint128 product = static_cast<Uint128>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// Up to 8 bytes as one word, the missing high bytes zero.
std::uint64_t LoadWord(const char* bytes, std::size_t count)
{
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, count);
    return word;
}

// A final mix whose low bits depend on every bit (the table indexes by the low bits).
std::uint64_t Avalanche(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
}

// Eight bytes at a time, each word folded into the state by a full 64x64 multiplication; the length
// starts the state, so texts that differ only by trailing zero bytes differ.
std::uint64_t AddressHash(std::string_view text)
{
    std::uint64_t h = Fold(kSeed ^ text.size(), kMulA);
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8)
        h = Fold(h ^ LoadWord(text.data() + i, 8), kMulB);
    if (i < text.size())
        h = Fold(h ^ LoadWord(text.data() + i, text.size() - i), kMulB);
    const std::uint64_t hash = Avalanche(h);
    return hash == 0 ? 1 : hash; // 0 marks a free slot
}

} // namespace

// ---- The set ----

bool KnownPostings::Add(std::string_view address)
{
    if ((size_ + 1) * 2 > slots_.size())
        Grow(std::max<std::size_t>(16, slots_.size() * 2));
    return Insert(AddressHash(address));
}

bool KnownPostings::Contains(std::string_view address) const
{
    if (slots_.empty())
        return false;
    const std::uint64_t hash = AddressHash(address);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Home(hash);; i = (i + 1) & mask) {
        if (slots_[i] == hash)
            return true;
        if (slots_[i] == 0)
            return false;
    }
}

void KnownPostings::Reserve(std::size_t count)
{
    const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(16, count * 2));
    if (wanted > slots_.size())
        Grow(wanted);
}

void KnownPostings::AddHashes(const std::vector<std::uint64_t>& hashes)
{
    constexpr std::size_t kAhead = 8; // a slot is far in memory: fetch it while placing earlier hashes
    if (hashes.empty())
        return;
    Reserve(size_ + hashes.size());
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        if (i + kAhead < hashes.size())
            __builtin_prefetch(&slots_[Home(hashes[i + kAhead])]);
        Insert(hashes[i]);
    }
}

void KnownPostings::Grow(std::size_t slotCount)
{
    std::vector<std::uint64_t> old(slotCount, 0);
    old.swap(slots_);
    shift_ = 64 - std::countr_zero(slotCount);
    size_ = 0;
    for (const std::uint64_t hash : old) {
        if (hash != 0)
            Insert(hash);
    }
}

// Places the hash in a table that has a free slot (Add and Reserve keep it at most half full).
bool KnownPostings::Insert(std::uint64_t hash)
{
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Home(hash);; i = (i + 1) & mask) {
        if (slots_[i] == hash)
            return false;
        if (slots_[i] == 0) {
            slots_[i] = hash;
            ++size_;
            return true;
        }
    }
}

namespace {

// ---- The file ----

constexpr std::size_t kLastValue = kJobColumnCount - 1; // the page address
// Longer is no page address; the limit keeps the memory of a damaged file bounded.
constexpr std::size_t kMaxAddressBytes = 64 * 1024;
constexpr const char* kNotOurHeader = "its first line is not the header line of 29 column names this program writes";

std::string DescribeByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u > 0x20 && u < 0x7F)
        return std::string("'") + c + "'";
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", u);
    return text;
}

// The bytes a block buffer holds beyond the block, so that the quote finder may read whole chunks.
constexpr std::size_t kChunkBytes = 64;

// One bit per byte of the 64 at `p`: set for a double quote.
std::uint64_t QuoteBits(const char* p)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)));
        bits |= std::uint64_t{mask} << (16 * i);
    }
    return bits;
#else
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < kChunkBytes; ++i)
        bits |= std::uint64_t{p[i] == '"'} << i;
    return bits;
#endif
}

// Finds the double quotes of one block in order, a 64-byte chunk at a time: quotes lie about 16 bytes
// apart in a file of postings, too close for a memchr call per quote to pay. The block must be followed
// by kChunkBytes readable bytes (their content does not matter).
class QuoteFinder {
public:
    void Reset(const char* block, const char* end)
    {
        end_ = end;
        chunk_ = block - kChunkBytes; // no chunk loaded
        bits_ = 0;
    }

    // The first quote at or after `from` in the block, or the block's end.
    const char* Next(const char* from)
    {
        while (from < end_) {
            if (from >= chunk_ + kChunkBytes)
                Load(from);
            const std::uint64_t ahead = bits_ & (~std::uint64_t{0} << (from - chunk_));
            if (ahead != 0)
                return chunk_ + std::countr_zero(ahead);
            from = chunk_ + kChunkBytes;
        }
        return end_;
    }

private:
    void Load(const char* from)
    {
        chunk_ = from;
        bits_ = QuoteBits(from);
        const auto inBlock = static_cast<std::size_t>(end_ - from);
        if (inBlock < kChunkBytes)
            bits_ &= (std::uint64_t{1} << inBlock) - 1;
    }

    const char* end_ = nullptr;
    const char* chunk_ = nullptr;
    std::uint64_t bits_ = 0;
};

// Cuts the file's bytes, fed block by block in order, into rows and values, and keeps the hash of each
// row's last value until the reader adds them to the set. Only the quotes are looked for; the value
// bytes between them are skipped, except those of the address. In Shift-JIS no second byte of a
// character is a double quote, comma, CR or LF, so scanning bytes never splits a character.
class AddressScanner {
public:
    explicit AddressScanner(std::string header) : header_(std::move(header)) {}

    // Scans the next block; false on a fault in the file (Error() says what).
    bool Feed(const char* p, const char* end);
    // After the last block; false when the file is empty or its header incomplete.
    bool Finish();

    const std::string& Error() const { return error_; }
    std::size_t Rows() const { return rows_; }
    bool TornRow() const { return tornRow_; }
    // The hashes of the addresses of the rows ended since the caller last cleared them.
    std::vector<std::uint64_t>& Hashes() { return hashes_; }

private:
    enum class State { Header, RowStart, ValueStart, InValue, AfterQuote, AfterCr };

    const char* MatchHeader(const char* p, const char* end);
    const char* InValue(const char* p, const char* end);
    bool KeepAddress(const char* from, const char* to);
    const char* AfterQuote(const char* p, const char* end);
    const char* ExpectByte(const char* p, char expected);
    void EndRow();
    const char* Fault(const char* at, std::string what);

    const std::string header_;
    std::size_t headerMatched_ = 0;
    State state_ = State::Header;
    std::size_t value_ = 0; // 0-based index of the current value in its row
    std::string address_;
    std::vector<std::uint64_t> hashes_;
    std::size_t rows_ = 0;
    bool tornRow_ = false;
    std::uint64_t blockOffset_ = 0; // of the block being fed, in the file
    const char* block_ = nullptr;
    QuoteFinder quotes_;
    std::string error_;
};

bool AddressScanner::Feed(const char* p, const char* const end)
{
    block_ = p;
    quotes_.Reset(p, end);
    while (p != nullptr && p < end) {
        if (state_ == State::InValue) {
            p = InValue(p, end);
        } else if (state_ == State::AfterQuote) {
            p = AfterQuote(p, end);
        } else if (state_ == State::Header) {
            p = MatchHeader(p, end);
        } else if (state_ == State::AfterCr) {
            p = ExpectByte(p, '\n');
            if (p != nullptr && value_ != kLastValue)
                p = Fault(p - 1, "the row has " + std::to_string(value_ + 1) + " values, not " +
                                     std::to_string(kJobColumnCount));
            if (p != nullptr)
                EndRow();
        } else { // RowStart, ValueStart
            p = ExpectByte(p, '"');
            state_ = State::InValue;
        }
    }
    blockOffset_ += static_cast<std::uint64_t>(end - block_);
    return error_.empty();
}

// Inside a value: on to its next quote, keeping the bytes on the way when the value is the address.
const char* AddressScanner::InValue(const char* p, const char* end)
{
    const char* quote = quotes_.Next(p);
    if (value_ == kLastValue && !KeepAddress(p, quote))
        return nullptr;
    if (quote == end)
        return end;
    state_ = State::AfterQuote;
    return quote + 1;
}

// Appends the bytes to the address; false, with the fault recorded, once the address grows too long.
bool AddressScanner::KeepAddress(const char* from, const char* to)
{
    const std::size_t take = std::min(static_cast<std::size_t>(to - from), kMaxAddressBytes + 1 - address_.size());
    address_.append(from, take);
    if (address_.size() <= kMaxAddressBytes)
        return true;
    Fault(from + take - 1, "the page address (value 29) is longer than " + std::to_string(kMaxAddressBytes) + " bytes");
    return false;
}

// After the quote that closes a value or opens a doubled one. Goes straight into the next value when
// the bytes allow it, which keeps the common path ("," then '"') out of the state loop.
const char* AddressScanner::AfterQuote(const char* p, const char* end)
{
    const char c = *p;
    if (c == ',') {
        if (++value_ == kJobColumnCount)
            return Fault(p, "the row has more than " + std::to_string(kJobColumnCount) + " values");
        if (p + 1 < end && p[1] == '"') {
            state_ = State::InValue;
            return p + 2;
        }
        state_ = State::ValueStart;
    } else if (c == '"') { // a doubled quote: one is part of the value
        if (value_ == kLastValue && !KeepAddress(p, p + 1))
            return nullptr;
        state_ = State::InValue;
    } else if (c == '\r') {
        state_ = State::AfterCr;
    } else {
        return Fault(p, "a closing double quote is followed by " + DescribeByte(c) +
                            " instead of a comma or the line end (a quote inside a value not doubled, or a value "
                            "not closed)");
    }
    return p + 1;
}

const char* AddressScanner::MatchHeader(const char* p, const char* end)
{
    const std::size_t count = std::min(static_cast<std::size_t>(end - p), header_.size() - headerMatched_);
    if (std::memcmp(p, header_.data() + headerMatched_, count) != 0)
        return Fault(nullptr, kNotOurHeader);
    headerMatched_ += count;
    if (headerMatched_ == header_.size())
        state_ = State::RowStart;
    return p + count;
}

const char* AddressScanner::ExpectByte(const char* p, char expected)
{
    if (*p == expected)
        return p + 1;
    if (expected == '"')
        return Fault(p, "value " + std::to_string(value_ + 1) + " does not begin with a double quote (found " +
                            DescribeByte(*p) + ")");
    return Fault(p, "a CR after the last value is not followed by LF (found " + DescribeByte(*p) + ")");
}

void AddressScanner::EndRow()
{
    hashes_.push_back(AddressHash(address_));
    address_.clear();
    ++rows_;
    value_ = 0;
    state_ = State::RowStart;
}

// Records the fault (at `at`, a byte of the current block, or in the header when null) and returns
// null, which ends the scan.
const char* AddressScanner::Fault(const char* at, std::string what)
{
    if (at == nullptr) {
        error_ = std::move(what);
    } else {
        const std::uint64_t offset = blockOffset_ + static_cast<std::uint64_t>(at - block_);
        error_ = "row " + std::to_string(rows_ + 1) + ", byte " + std::to_string(offset) + ": " + what;
    }
    return nullptr;
}

bool AddressScanner::Finish()
{
    if (state_ == State::Header) {
        error_ = blockOffset_ == 0 ? "the file is empty" : kNotOurHeader;
        return false;
    }
    const bool lastValueClosed = value_ == kLastValue && (state_ == State::AfterQuote || state_ == State::AfterCr);
    if (lastValueClosed)
        EndRow(); // a whole row without its CR LF
    else if (state_ != State::RowStart)
        tornRow_ = true;
    return true;
}

} // namespace

KnownPostingsReader::KnownPostingsReader(std::size_t blockBytes, std::string header)
    : blockBytes_(std::max<std::size_t>(1, blockBytes)), header_(std::move(header))
{
}

Status KnownPostingsReader::Read(const std::filesystem::path& csv, KnownPostings& into, const ReadWatch& watch)
{
    rows_ = 0;
    ignoredTornRow_ = false;
    const FileDescriptor file(OpenFd(csv, FileOpen::Read));
    if (file.fd < 0)
        return Fail(Wording{"cannot open %1: %2", "%1 を開けません: %2", {PathToUtf8(csv), std::strerror(errno)}});
    AdviseSequential(file.fd);
    const long long size = RegularFileSize(file.fd);
    std::uint64_t done = 0;
    const auto buffer = std::make_unique<char[]>(blockBytes_ + kChunkBytes);
    AddressScanner scanner(header_);
    const auto addRows = [&] {
        into.AddHashes(scanner.Hashes());
        scanner.Hashes().clear();
        rows_ = scanner.Rows();
    };
    for (;;) {
        const long long n = ReadFd(file.fd, buffer.get(), blockBytes_);
        if (n < 0) {
            const int error = errno;
            addRows();
            return Fail(
                Wording{"cannot read %1: %2", "%1 を読み込めません: %2", {PathToUtf8(csv), std::strerror(error)}});
        }
        const bool scanned = n == 0 ? scanner.Finish() : scanner.Feed(buffer.get(), buffer.get() + n);
        addRows();
        done += static_cast<std::uint64_t>(n);
        if (watch.progress)
            watch.progress(done, static_cast<std::uint64_t>(std::max(size, 0LL)));
        if (watch.Stopped())
            return ReadingStopped(csv);
        if (!scanned)
            return Fail(Wording{"%1 is not a CSV file of this program: %2",
                                "%1 はこのプログラムの CSV ファイルではありません: %2",
                                {PathToUtf8(csv), scanner.Error()}});
        if (n == 0)
            break;
    }
    ignoredTornRow_ = scanner.TornRow();
    return {};
}

Status ReadKnownPostings(const std::filesystem::path& csv, KnownPostings& into, const ReadWatch& watch)
{
    if (IsWorkbookPath(csv))
        return ReadWorkbookPostings(csv, into, watch);
    return KnownPostingsReader().Read(csv, into, watch);
}

Status ReadingStopped(const std::filesystem::path& file)
{
    return Fail(Wording{"stopped while %1 was read", "%1 の読み込み中に中止しました", {PathToUtf8(file)}});
}

} // namespace tovaro
