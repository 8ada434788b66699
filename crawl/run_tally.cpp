#include "crawl/run_tally.h"

#include <algorithm>
#include <optional>

#include "common/sjis_text.h"

namespace tovaro {

namespace {

constexpr std::size_t kMatchChars = 3;    // characters either side that find the column
constexpr std::size_t kExampleChars = 12; // characters either side shown in an example

bool IsContinuationByte(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Bytes that end the text around a character: markup, quotes of the page data, line breaks.
bool EndsText(unsigned char c)
{
    return c == '<' || c == '>' || c == '"' || c == '\\' || c == '\n' || c == '\r';
}

// Up to `count` characters of `text` that end at `at`, not reaching over a byte that ends text.
std::string_view CharsBefore(std::string_view text, std::size_t at, std::size_t count)
{
    std::size_t start = at;
    for (std::size_t n = 0; n < count && start > 0; ++n) {
        std::size_t prev = start - 1;
        while (prev > 0 && IsContinuationByte(static_cast<unsigned char>(text[prev])))
            --prev;
        if (EndsText(static_cast<unsigned char>(text[prev])))
            break;
        start = prev;
    }
    return text.substr(start, at - start);
}

// Up to `count` characters of `text` from `at` on, not reaching over a byte that ends text.
std::string_view CharsAfter(std::string_view text, std::size_t at, std::size_t count)
{
    std::size_t end = at;
    for (std::size_t n = 0; n < count && end < text.size(); ++n) {
        if (EndsText(static_cast<unsigned char>(text[end])))
            break;
        ++end;
        while (end < text.size() && IsContinuationByte(static_cast<unsigned char>(text[end])))
            ++end;
    }
    return text.substr(at, end - at);
}

std::size_t Utf8Length(unsigned char lead)
{
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// The first column whose text holds the "?" with the converted text around it: the whole of it,
// else what stands before, else what stands after.
std::optional<Col> ColumnHolding(const JobRecord& job, std::string_view before, std::string_view after)
{
    const std::string b = Utf8ToSjis(before);
    const std::string a = Utf8ToSjis(after);
    for (const std::string& needle : {b + "?" + a, b + "?", "?" + a}) {
        if (needle.size() < 2)
            continue;
        for (std::size_t c = 0; c < kJobColumnCount; ++c) {
            if (Contains(job.fields[c], needle))
                return static_cast<Col>(c);
        }
    }
    return std::nullopt;
}

} // namespace

void TallyReadPage(PageKindTally& kind, std::span<const Col> readerColumns, const JobRecord& job)
{
    ++kind.pages;
    bool tookAny = false;
    for (const Col c : readerColumns) {
        if (TrimView(job[c]).empty())
            continue;
        ++kind.filled[static_cast<std::size_t>(c)];
        tookAny = true;
    }
    if (!tookAny)
        ++kind.notUnderstood;
}

void TallyRow(RunTally& tally, const std::bitset<kJobColumnCount>& filled)
{
    for (std::size_t c = 0; c < kJobColumnCount; ++c)
        tally.columnsFilled[c] += filled[c] ? 1 : 0;
}

void TallyUnconvertible(RunTally& tally, const PageTokens& page, std::string_view utf8Page, const JobRecord& job,
                        std::string_view address)
{
    // A character is counted once per column and page: the page shows most texts twice (in its
    // markup and in its data), escaped differently.
    std::vector<std::pair<Col, char32_t>> seen;
    for (const UnconvertibleChar& miss : page.Unconvertible()) {
        if (miss.utf8Offset >= utf8Page.size())
            continue;
        const std::size_t length = Utf8Length(static_cast<unsigned char>(utf8Page[miss.utf8Offset]));
        const std::size_t after = std::min(miss.utf8Offset + length, utf8Page.size());
        const auto column = ColumnHolding(job, CharsBefore(utf8Page, miss.utf8Offset, kMatchChars),
                                          CharsAfter(utf8Page, after, kMatchChars));
        if (!column || std::find(seen.begin(), seen.end(), std::pair{*column, miss.code}) != seen.end())
            continue;
        seen.emplace_back(*column, miss.code);
        const std::string_view character = utf8Page.substr(miss.utf8Offset, after - miss.utf8Offset);
        std::string text(CharsBefore(utf8Page, miss.utf8Offset, kExampleChars));
        text += character;
        text += CharsAfter(utf8Page, after, kExampleChars);
        ++tally.unconvertible;
        if (tally.unconvertibleExamples.size() < kUnconvertibleExamples)
            tally.unconvertibleExamples.push_back(
                {std::string(address), *column, std::move(text), std::string(character), miss.code});
    }
}

} // namespace tovaro
