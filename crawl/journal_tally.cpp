/*
 * Turns the result of one part of a run into journal tokens, reads such tokens back into a part's
 * result, and adds the parts up into one result. TallyTokens writes only what changed since the
 * JournalMark: counter deltas by index, list entries past the mark, and the search in hand, with
 * its caption and address only the first time in a part. ApplyTallyTokens splits a record into
 * key=value words and passes each to a parser that fills one part's RunResult. MergeParts then
 * sums the parts through the same Counters order, so writer, reader and merge must all see the
 * counters in one fixed order.
 */
#include "crawl/journal_tally.h"

#include <algorithm>
#include <charconv>

namespace tovaro {

namespace {

// Every counter of a result that the parts of a run add up, in the order the journal numbers
// them: new ones go at the end, so that journals written before them still read right.
template <class R>
auto Counters(R& r)
{
    // A counter's journal number is its position here: the six fixed counters first, then
    // columnsFilled, then for each page kind its pages, notUnderstood and filled. With a const
    // result the pointers are const, so TallyTokens only reads through them, while ParseCounters
    // and MergeParts add through them.
    std::vector<decltype(&r.retries)> c{&r.downloadsTried,    &r.downloadsReached, &r.retries,
                                        &r.skippedDuplicates, &r.skippedKnown,     &r.tally.unconvertible};
    for (auto& n : r.tally.columnsFilled)
        c.push_back(&n);
    for (auto* kind : {&r.tally.ordinaryPages, &r.tally.servicePages}) {
        c.push_back(&kind->pages);
        c.push_back(&kind->notUnderstood);
        for (auto& n : kind->filled)
            c.push_back(&n);
    }
    return c;
}

// Adjacent separators give empty parts: "a::b" split on ':' gives "a", "", "b". Empty text gives
// one empty part, and a trailing separator gives a trailing empty part.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find(separator, at);
        parts.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos)
            return parts;
        at = end + 1;
    }
}

template <class T>
bool ToNumber(std::string_view text, T& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects trailing bytes: for "7x", from_chars stops at 'x' and the text fails.
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The failure kind is kept as its number; Other is the last kind.
std::string FailedPageToken(char key, const FailedPage& page)
{
    // Example: "f=3:<hex address>:<hex reason>:2". The texts are hexadecimal, so a colon or blank
    // inside them cannot split the token.
    return std::string(1, key) + "=" + std::to_string(page.search) + ":" + HexText(page.address) + ":" +
           HexText(page.reason) + ":" + std::to_string(static_cast<int>(page.kind));
}

// A journal of an earlier version has no kind (three fields): such a page is of kind Other.
bool ParseFailedPage(const std::vector<std::string_view>& f, std::vector<FailedPage>& list)
{
    FailedPage page;
    // A wrong field count leaves both texts empty, so the function returns false before f[0] is
    // read.
    const bool fields = f.size() == 3 || f.size() == 4;
    auto address = fields ? FromHexText(f[1]) : std::nullopt;
    auto reason = fields ? FromHexText(f[2]) : std::nullopt;
    if (!address || !reason || !ToNumber(f[0], page.search))
        return false;
    if (f.size() == 4) {
        int kind = 0;
        // A kind number beyond Other is rejected as malformed rather than stored as an unknown
        // enum value.
        if (!ToNumber(f[3], kind) || kind < 0 || kind > static_cast<int>(DownloadFailure::Other))
            return false;
        page.kind = static_cast<DownloadFailure>(kind);
    }
    page.address = std::move(*address);
    page.reason = std::move(*reason);
    list.push_back(std::move(page));
    return true;
}

std::string ExampleToken(const UnconvertibleExample& e)
{
    return "x=" + HexText(e.address) + ":" + std::to_string(static_cast<int>(e.column)) + ":" + HexText(e.text) + ":" +
           HexText(e.character) + ":" + std::to_string(static_cast<unsigned long>(e.code));
}

bool ParseExample(const std::vector<std::string_view>& f, RunTally& tally)
{
    // The column must index a job column (0 to kJobColumnCount - 1), so the cast to Col below
    // stays in range.
    UnconvertibleExample e;
    int column = 0;
    unsigned long code = 0;
    if (f.size() != 5 || !ToNumber(f[1], column) || column < 0 || column >= static_cast<int>(kJobColumnCount) ||
        !ToNumber(f[4], code))
        return false;
    auto address = FromHexText(f[0]), text = FromHexText(f[2]), character = FromHexText(f[3]);
    if (!address || !text || !character)
        return false;
    e = {std::move(*address), static_cast<Col>(column), std::move(*text), std::move(*character),
         static_cast<char32_t>(code)};
    tally.unconvertibleExamples.push_back(std::move(e));
    return true;
}

std::string SearchToken(const SearchTally& s, bool named)
{
    std::string token = "s=";
    // Ten numbers, with complete written as 0 or 1. ParseSearch reads the fields in this same
    // order.
    for (const int n :
         {s.number, s.visited, s.rows, s.failed, s.skipped, s.total, s.links, s.reached, s.splits, s.complete ? 1 : 0})
        token += std::to_string(n) + ":";
    // Drops the colon left after the last number.
    token.pop_back();
    // Adds the caption and address, giving 12 fields instead of 10.
    if (named)
        token += ":" + HexText(s.condition.Bytes()) + ":" + HexText(s.address);
    return token;
}

// The search's entry of the part, replaced; its caption and address kept when the token has none.
bool ParseSearch(const std::vector<std::string_view>& f, RunTally& tally)
{
    SearchTally s;
    int complete = 0;
    if (f.size() != 10 && f.size() != 12)
        return false;
    // These fields must be listed in SearchToken's order.
    int* fields[] = {&s.number, &s.visited, &s.rows,    &s.failed, &s.skipped,
                     &s.total,  &s.links,   &s.reached, &s.splits, &complete};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (!ToNumber(f[i], *fields[i]))
            return false;
    }
    s.complete = complete != 0;
    // An entry is found by search number, or an empty one is appended for a search new to this
    // part.
    auto it = std::find_if(tally.searches.begin(), tally.searches.end(),
                           [&](const SearchTally& t) { return t.number == s.number; });
    if (it == tally.searches.end())
        it = tally.searches.insert(tally.searches.end(), SearchTally{});
    if (f.size() == 12) {
        auto condition = FromHexText(f[10]), address = FromHexText(f[11]);
        if (!condition || !address)
            return false;
        s.condition = SjisText(std::move(*condition));
        s.address = std::move(*address);
    } else {
        // A 10-field token keeps the caption and address an earlier record of this part gave. A
        // new entry has only the empty values of a default SearchTally.
        s.condition = std::move(it->condition);
        s.address = std::move(it->address);
    }
    *it = std::move(s);
    return true;
}

bool ParseCounters(const std::vector<std::string_view>& f, RunResult& part)
{
    const auto counters = Counters(part);
    for (const std::string_view pair : f) {
        // Each pair is "index:delta". Example: "3:2" adds 2 to counters[3], skippedDuplicates. A
        // delta may be negative.
        const std::size_t colon = pair.find(':');
        std::size_t index = 0;
        int delta = 0;
        if (colon == std::string_view::npos || !ToNumber(pair.substr(0, colon), index) ||
            !ToNumber(pair.substr(colon + 1), delta))
            return false;
        if (index < counters.size()) // a counter of a later program: not ours to add
            *counters[index] += delta;
    }
    return true;
}

bool ApplyToken(std::string_view key, std::string_view value, RunResult& part)
{
    // Only "n" holds a list of pairs, separated by commas. The other keys' values are split on
    // colons. "t" ignores the split and parses its whole value.
    const std::vector<std::string_view> f = Split(value, key == "n" ? ',' : ':');
    if (key == "t") {
        long long ms = 0;
        if (!ToNumber(value, ms))
            return false;
        part.ended = std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
        return true;
    }
    if (key == "n")
        return ParseCounters(f, part);
    if (key == "f")
        return ParseFailedPage(f, part.failedPages);
    if (key == "r")
        return ParseFailedPage(f, part.removedPostings);
    if (key == "x")
        return ParseExample(f, part.tally);
    if (key == "s")
        return ParseSearch(f, part.tally);
    // An unknown key is accepted and ignored, so a later program's keys do not damage the record.
    return true;
}

SearchTally& EntryOf(std::vector<SearchTally>& searches, int number)
{
    // Binary search by number: a missing entry is inserted at its place, so a list sorted by
    // number stays sorted.
    auto it = std::lower_bound(searches.begin(), searches.end(), number,
                               [](const SearchTally& s, int n) { return s.number < n; });
    if (it == searches.end() || it->number != number) {
        it = searches.insert(it, SearchTally{});
        it->number = number;
    }
    return *it;
}

} // namespace

std::string TallyTokens(const RunResult& result, const SearchTally& search, JournalMark& mark,
                        std::chrono::system_clock::time_point now)
{
    // Milliseconds since the epoch. ApplyToken turns this back into part.ended.
    std::string tokens = "t=" +
                         std::to_string(
                             std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
    const auto counters = Counters(result);
    // A fresh mark grows with zeros, so the first record writes each counter's whole value as its
    // delta.
    mark.counters.resize(counters.size(), 0);
    std::string changed;
    for (std::size_t i = 0; i < counters.size(); ++i) {
        // Example: mark 5, now 8 gives "i:3". Unchanged counters are left out, and the n= token
        // appears only when something changed.
        if (*counters[i] != mark.counters[i])
            changed += (changed.empty() ? "" : ",") + std::to_string(i) + ":" +
                       std::to_string(*counters[i] - mark.counters[i]);
        mark.counters[i] = *counters[i];
    }
    if (!changed.empty())
        tokens += " n=" + changed;
    // Within a part these lists only grow, so the mark's indices write each entry exactly once.
    for (; mark.failed < result.failedPages.size(); ++mark.failed)
        tokens += " " + FailedPageToken('f', result.failedPages[mark.failed]);
    for (; mark.removed < result.removedPostings.size(); ++mark.removed)
        tokens += " " + FailedPageToken('r', result.removedPostings[mark.removed]);
    for (; mark.examples < result.tally.unconvertibleExamples.size(); ++mark.examples)
        tokens += " " + ExampleToken(result.tally.unconvertibleExamples[mark.examples]);
    // The search is named on its first record in a part, or after the part moves to another
    // search.
    tokens += " " + SearchToken(search, mark.namedSearch != search.number);
    mark.namedSearch = search.number;
    return tokens;
}

bool ApplyTallyTokens(std::string_view tokens, RunResult& part)
{
    // Empty words left by adjacent blanks are skipped. A word without '=' or with a malformed
    // value fails the whole record.
    for (const std::string_view token : Split(tokens, ' ')) {
        const std::size_t equals = token.find('=');
        if (token.empty())
            continue;
        if (equals == std::string_view::npos || !ApplyToken(token.substr(0, equals), token.substr(equals + 1), part))
            return false;
    }
    return true;
}

RunResult MergeParts(const RunResult& earlier, RunResult part)
{
    // Both lists come from Counters on the same type, so index i is the same counter in each.
    // Example: earlier retries 4 plus part retries 2 gives 6.
    const auto sums = Counters(part);
    const auto before = Counters(earlier);
    for (std::size_t i = 0; i < sums.size(); ++i)
        *sums[i] += *before[i];
    // An earlier failure is dropped when the part has an entry for that page's search.
    const auto walkedAgain = [&](const FailedPage& page) {
        return std::any_of(part.tally.searches.begin(), part.tally.searches.end(),
                           [&](const SearchTally& s) { return s.number == page.search; });
    };
    std::vector<FailedPage> failed;
    std::copy_if(earlier.failedPages.begin(), earlier.failedPages.end(), std::back_inserter(failed),
                 [&](const FailedPage& page) { return !walkedAgain(page); });
    failed.insert(failed.end(), part.failedPages.begin(), part.failedPages.end());
    part.failedPages = std::move(failed);
    // Removed postings are all kept, the earlier ones first.
    part.removedPostings.insert(part.removedPostings.begin(), earlier.removedPostings.begin(),
                                earlier.removedPostings.end());
    auto& examples = part.tally.unconvertibleExamples;
    examples.insert(examples.begin(), earlier.tally.unconvertibleExamples.begin(),
                    earlier.tally.unconvertibleExamples.end());
    // The earlier examples come first, so the cap keeps the earliest kUnconvertibleExamples of
    // them.
    examples.resize(std::min(examples.size(), kUnconvertibleExamples));
    std::vector<SearchTally> searches = earlier.tally.searches;
    for (const SearchTally& s : part.tally.searches) {
        SearchTally& entry = EntryOf(searches, s.number);
        // Visited, rows and skipped are summed, splits takes the larger value, and every other
        // field comes from the part. Example: visited 40 then 15 gives 55, with total as the part
        // saw it.
        const int visited = entry.visited + s.visited, rows = entry.rows + s.rows, skipped = entry.skipped + s.skipped;
        const int splits = std::max(entry.splits, s.splits);
        entry = s;
        entry.visited = visited;
        entry.rows = rows;
        entry.skipped = skipped;
        entry.splits = splits;
    }
    part.tally.searches = std::move(searches);
    // A file's rows only grow; a part that could not open the file leaves them as they were.
    part.rowsWritten = std::max(part.rowsWritten, earlier.rowsWritten);
    // The spans are kept in time order: earlier's own earlier parts, then earlier's span, then any
    // the part already carries.
    std::vector<RunPart> parts = earlier.earlierParts;
    parts.push_back({earlier.began, earlier.ended});
    parts.insert(parts.end(), part.earlierParts.begin(), part.earlierParts.end());
    part.earlierParts = std::move(parts);
    return part;
}

std::string HexText(std::string_view text)
{
    // Each byte becomes two lowercase digits, the high nibble first. Example: ':' (0x3A) becomes
    // "3a".
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * text.size());
    for (const char c : text) {
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

std::optional<std::string> FromHexText(std::string_view hex)
{
    // An odd length cannot be whole bytes. The per-pair end check below also rejects a non-digit,
    // such as "3g".
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        if (ec != std::errc() || end != hex.data() + i + 2)
            return std::nullopt;
        out += static_cast<char>(value);
    }
    return out;
}

} // namespace tovaro
