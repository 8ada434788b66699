#include "output/row_format.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "common/sjis_text.h"
#include "common/text_helpers.h"

namespace tovaro {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr const char* kNotOurHeader = "its first line is not the header line of 29 column names this program writes";

bool IsPhoneLikeChar(char c)
{
    return (c >= '0' && c <= '9') || c == ' ' || std::strchr("-+()./,:", c) != nullptr;
}

// A value that a spreadsheet would run as a formula: it begins with =, +, -, @, TAB or CR and is not
// a plain number or telephone-like text (digits, blanks and -+()./,: with at least one digit).
bool LooksLikeFormula(std::string_view v)
{
    if (v.empty() || std::strchr("=+-@\t\r", v.front()) == nullptr)
        return false;
    bool digit = false;
    for (char c : v) {
        if (!IsPhoneLikeChar(c))
            return true;
        digit = digit || (c >= '0' && c <= '9');
    }
    return !digit;
}

// Appends one value between double quotes: a double quote doubled, a line feed written as CR LF.
void AppendQuoted(std::string& line, std::string_view value)
{
    line += '"';
    if (LooksLikeFormula(value))
        line += '\'';
    for (char c : value) {
        if (c == '"')
            line += "\"\"";
        else if (c == '\n')
            line += kLineEnd;
        else
            line += c;
    }
    line += '"';
}

} // namespace

std::string CsvHeaderLine()
{
    std::string line;
    for (std::size_t i = 0; i < kJobColumnCount; ++i) {
        if (!line.empty())
            line += ',';
        AppendQuoted(line, JobColumnHeader(static_cast<Col>(i)).Bytes());
    }
    line += kLineEnd;
    return line;
}

std::string StagingHeaderLine()
{
    return SjisToUtf8(SjisText(CsvHeaderLine()));
}

std::string FormatJobRow(const JobRecord& job, std::bitset<kJobColumnCount>& filled)
{
    RowValues values;
    for (std::size_t i = 0; i < kJobColumnCount; ++i)
        values[i] = WrittenValue(job.fields[i]).Bytes();
    return FormatValuesLine(values, filled);
}

std::string FormatValuesLine(const RowValues& values, std::bitset<kJobColumnCount>& filled)
{
    for (std::size_t i = 0; i < kJobColumnCount; ++i)
        filled[i] = !values[i].empty();
    return FormatValuesLine(std::span<const std::string>(values));
}

std::string FormatValuesLine(std::span<const std::string> values)
{
    std::string line;
    line.reserve(1024);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += ',';
        AppendQuoted(line, values[i]);
    }
    line += kLineEnd;
    return line;
}

std::string SjisValuesLine(std::span<const std::string> utf8Values)
{
    std::vector<std::string> values;
    values.reserve(utf8Values.size());
    for (const std::string& text : utf8Values)
        values.push_back(Utf8ToSjis(text).Bytes());
    return FormatValuesLine(values);
}

std::string FormatJobRow(const JobRecord& job)
{
    std::bitset<kJobColumnCount> filled;
    return FormatJobRow(job, filled);
}

namespace {

std::string DescribeByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u > 0x20 && u < 0x7F)
        return std::string("'") + c + "'";
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", u);
    return text;
}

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
    for (std::size_t i = 0; i < RowScanner::kSlackBytes; ++i)
        bits |= std::uint64_t{p[i] == '"'} << i;
    return bits;
#endif
}

} // namespace

RowScanner::RowScanner(Layout layout, std::function<void(RowValues&)> onRow)
    : layout_(std::move(layout)), onRow_(std::move(onRow))
{
}

// Quotes lie about 16 bytes apart in a file of postings, too close for a memchr call per quote to
// pay: they are found a 64-byte chunk at a time.
void RowScanner::LoadChunk(const char* from)
{
    chunk_ = from;
    quoteBits_ = QuoteBits(from);
    const auto inBlock = static_cast<std::size_t>(end_ - from);
    if (inBlock < kSlackBytes)
        quoteBits_ &= (std::uint64_t{1} << inBlock) - 1;
}

// The first quote at or after `from` in the block, or the block's end.
const char* RowScanner::NextQuote(const char* from)
{
    while (from < end_) {
        if (from >= chunk_ + kSlackBytes)
            LoadChunk(from);
        const std::uint64_t ahead = quoteBits_ & (~std::uint64_t{0} << (from - chunk_));
        if (ahead != 0)
            return chunk_ + std::countr_zero(ahead);
        from = chunk_ + kSlackBytes;
    }
    return end_;
}

bool RowScanner::Feed(const char* p, const char* const end)
{
    block_ = p;
    end_ = end;
    chunk_ = p - kSlackBytes; // no chunk loaded
    quoteBits_ = 0;
    while (p != nullptr && p < end) {
        if (state_ == State::InValue) {
            p = InValue(p, end);
        } else if (state_ == State::AfterQuote) {
            p = AfterQuote(p, end);
        } else if (state_ == State::Header) {
            p = MatchHeader(p, end);
        } else if (state_ == State::AfterCr) {
            p = ExpectByte(p, '\n');
            if (p != nullptr && value_ != kJobColumnCount - 1)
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

// Inside a value: on to its next quote, keeping the bytes on the way when the value is kept.
const char* RowScanner::InValue(const char* p, const char* end)
{
    const char* quote = NextQuote(p);
    if (layout_.keep[value_] && !Keep(p, quote))
        return nullptr;
    if (quote == end)
        return end;
    state_ = State::AfterQuote;
    return quote + 1;
}

// Appends the bytes to the current value; false, with the fault recorded, once the row has kept
// more than it may.
bool RowScanner::Keep(const char* from, const char* to)
{
    const std::size_t room = layout_.mostKeptBytes + 1 - kept_;
    const std::size_t take = std::min(static_cast<std::size_t>(to - from), room);
    values_[value_].append(from, take);
    kept_ += take;
    if (kept_ <= layout_.mostKeptBytes)
        return true;
    Fault(from + take - 1, layout_.tooLong);
    return false;
}

// After the quote that closes a value or opens a doubled one. Goes straight into the next value when
// the bytes allow it, which keeps the common path ("," then '"') out of the state loop.
const char* RowScanner::AfterQuote(const char* p, const char* end)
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
        if (layout_.keep[value_] && !Keep(p, p + 1))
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

const char* RowScanner::MatchHeader(const char* p, const char* end)
{
    const std::size_t count = std::min(static_cast<std::size_t>(end - p), layout_.header.size() - headerMatched_);
    if (std::memcmp(p, layout_.header.data() + headerMatched_, count) != 0)
        return Fault(nullptr, kNotOurHeader);
    headerMatched_ += count;
    if (headerMatched_ == layout_.header.size())
        state_ = State::RowStart;
    return p + count;
}

const char* RowScanner::ExpectByte(const char* p, char expected)
{
    if (*p == expected)
        return p + 1;
    if (expected == '"')
        return Fault(p, "value " + std::to_string(value_ + 1) + " does not begin with a double quote (found " +
                            DescribeByte(*p) + ")");
    return Fault(p, "a CR after the last value is not followed by LF (found " + DescribeByte(*p) + ")");
}

void RowScanner::EndRow()
{
    onRow_(values_);
    for (std::string& value : values_)
        value.clear();
    kept_ = 0;
    ++rows_;
    value_ = 0;
    state_ = State::RowStart;
}

// Records the fault (at `at`, a byte of the current block, or in the header when null) and returns
// null, which ends the scan.
const char* RowScanner::Fault(const char* at, std::string what)
{
    if (at == nullptr) {
        error_ = std::move(what);
    } else {
        const std::uint64_t offset = blockOffset_ + static_cast<std::uint64_t>(at - block_);
        error_ = "row " + std::to_string(rows_ + 1) + ", byte " + std::to_string(offset) + ": " + what;
    }
    return nullptr;
}

bool RowScanner::Finish()
{
    if (state_ == State::Header) {
        error_ = blockOffset_ == 0 ? "the file is empty" : kNotOurHeader;
        return false;
    }
    const bool lastValueClosed = value_ == kJobColumnCount - 1 &&
                                 (state_ == State::AfterQuote || state_ == State::AfterCr);
    if (lastValueClosed && layout_.wholeWithoutLineEnd)
        EndRow(); // a whole row without its CR LF
    else if (state_ != State::RowStart)
        tornRow_ = true;
    return true;
}

} // namespace tovaro
