#include "output/known_postings.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "common/platform.h"
#include "extract/job_record.h"
#include "output/workbook_reader.h"
#include "output/workbook_sink.h"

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

// Longer is no page address; the limit keeps the memory of a damaged file bounded.
constexpr std::size_t kMaxAddressBytes = 64 * 1024;

// The layout of a file of postings read for their page addresses (the last value) alone.
RowScanner::Layout AddressLayout(std::string header)
{
    RowScanner::Layout layout;
    layout.header = std::move(header);
    layout.keep.set(kJobColumnCount - 1);
    layout.mostKeptBytes = kMaxAddressBytes;
    layout.tooLong = "the page address (value 29) is longer than " + std::to_string(kMaxAddressBytes) + " bytes";
    layout.wholeWithoutLineEnd = true;
    return layout;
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
    const auto buffer = std::make_unique<char[]>(blockBytes_ + RowScanner::kSlackBytes);
    std::vector<std::uint64_t> hashes; // of the rows ended since they were last added
    RowScanner scanner(AddressLayout(header_),
                       [&](RowValues& values) { hashes.push_back(AddressHash(values[kJobColumnCount - 1])); });
    const auto addRows = [&] {
        into.AddHashes(hashes);
        hashes.clear();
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
