#include "crawl/run_tally.h"

#include <algorithm>
#include <optional>

#include "common/sjis_text.h"
#include "common/text_helpers.h"
#include "common/utf8_text.h"

namespace tovaro {

namespace {

constexpr std::size_t kMatchChars = 3;    // characters either side that find the column
constexpr std::size_t kExampleChars = 12; // characters either side shown in an example (as written)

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
        while (prev > 0 && IsUtf8Continuation(static_cast<unsigned char>(text[prev])))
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
        while (end < text.size() && IsUtf8Continuation(static_cast<unsigned char>(text[end])))
            ++end;
    }
    return text.substr(at, end - at);
}

// Where a character's "?" stands in the row: its column and its position in the written value.
struct Landing {
    Col column;
    std::size_t at;
};

// The first column whose written value holds the "?" with the converted text around it: the whole
// of it, else what stands before, else what stands after.
std::optional<Landing> FindLanding(const std::array<std::string, kJobColumnCount>& written, std::string_view before,
                                   std::string_view after)
{
    const std::string b = Utf8ToSjis(before).Bytes();
    const std::string a = Utf8ToSjis(after).Bytes();
    const std::pair<std::string, std::size_t> needles[] = {{b + "?" + a, b.size()}, {b + "?", b.size()}, {"?" + a, 0}};
    for (const auto& [needle, question] : needles) {
        if (needle.size() < 2)
            continue;
        for (std::size_t c = 0; c < kJobColumnCount; ++c) {
            if (const std::size_t at = FindText(written[c], needle); at != std::string_view::npos)
                return Landing{static_cast<Col>(c), at + question};
        }
    }
    return std::nullopt;
}

// The written value around its "?" at `at` (up to kExampleChars characters either side), in UTF-8,
// with the original character in place of the "?".
std::string Excerpt(std::string_view value, std::size_t at, std::string_view character)
{
    std::vector<std::size_t> starts; // where each character of the value begins
    for (std::size_t i = 0; i < value.size(); i += CharLength(value, i))
        starts.push_back(i);
    const auto k = static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), at) - starts.begin());
    const std::size_t from = starts[k > kExampleChars ? k - kExampleChars : 0];
    const std::size_t to = k + 1 + kExampleChars < starts.size() ? starts[k + 1 + kExampleChars] : value.size();
    return SjisToUtf8(SjisText(value.substr(from, at - from))) + std::string(character) +
           SjisToUtf8(SjisText(value.substr(std::min(at + 1, to), to - std::min(at + 1, to))));
}

} // namespace

void TallyReadPage(PageKindTally& kind, std::span<const Col> readerColumns, const JobRecord& job)
{
    ++kind.pages;
    bool tookAny = false;
    for (const Col c : readerColumns) {
        if (TrimView(job[c].Bytes()).empty())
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
    std::array<std::string, kJobColumnCount> written; // the values as the CSV holds them, those with a "?"
    for (std::size_t c = 0; c < kJobColumnCount; ++c) {
        if (Contains(job.fields[c].Bytes(), "?"))
            written[c] = WrittenValue(job.fields[c]).Bytes();
    }
    std::vector<std::pair<Col, char32_t>> seen;
    for (const UnconvertibleChar& miss : page.Unconvertible()) {
        if (miss.utf8Offset >= utf8Page.size())
            continue;
        const std::size_t length = Utf8CharLength(static_cast<unsigned char>(utf8Page[miss.utf8Offset]));
        const std::size_t after = std::min(miss.utf8Offset + length, utf8Page.size());
        const auto landing = FindLanding(written, CharsBefore(utf8Page, miss.utf8Offset, kMatchChars),
                                         CharsAfter(utf8Page, after, kMatchChars));
        if (!landing || std::find(seen.begin(), seen.end(), std::pair{landing->column, miss.code}) != seen.end())
            continue;
        seen.emplace_back(landing->column, miss.code);
        const std::string_view character = utf8Page.substr(miss.utf8Offset, after - miss.utf8Offset);
        std::string text = Excerpt(written[static_cast<std::size_t>(landing->column)], landing->at, character);
        ++tally.unconvertible;
        if (tally.unconvertibleExamples.size() < kUnconvertibleExamples)
            tally.unconvertibleExamples.push_back(
                {std::string(address), landing->column, std::move(text), std::string(character), miss.code});
    }
}

} // namespace tovaro
