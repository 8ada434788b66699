/*
 * Turns a request path into either a detail page's posting number or a search's conditions, given
 * as positions in the catalog. The constructor builds lookups from area to prefecture, from
 * prefecture to city, and from segment to job. Parse checks the path's shape, splits it into
 * segments, and tries the two detail forms before ParseSearch. ParseSearch tries the area form
 * with a city, then without one, then the country-wide form, and each try ends with ReadJob
 * followed by ReadOptionPart. A free word is accepted only when re-encoding it gives back exactly
 * the same segment, so each search has a single spelling.
 */
#include "tools/sample-site/address_grammar.h"

#include <algorithm>
#include <array>

#include "tools/sample-site/text_rules.h"

namespace tovaro::sample_site {

namespace {

// The employment-type codes in check-box order.
constexpr std::array<std::string_view, 7> kTypeCodes{"btp1", "btp3", "btp4", "btp5", "btp8", "btp9", "btp7"};
// The sort order is this array's index plus one: "srt7" gives sort 3.
constexpr std::array<std::string_view, 5> kSortSegments{"srt2", "srt6", "srt7", "srt8", "srt9"};

bool IsFormSafe(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("!$'()*-.@_").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsWellFormedUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The sequence length comes from the lead byte: 0xxxxxxx gives 1, 110xxxxx gives 2,
        // 1110xxxx gives 3 and 11110xxx gives 4. Any other lead byte, including a stray
        // continuation byte, gives 0 and fails.
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// The type bits of a types segment; nothing when it is not one.
std::optional<unsigned> ReadTypeSegment(const std::string& segment)
{
    unsigned bits = 0;
    // last holds the index of the previous code, so codes must appear in strictly increasing
    // check-box order. "btp1-btp4" gives indexes 0 and 2, so bits 0b101 = 5, while "btp4-btp1" and
    // "btp1-btp1" are rejected.
    int last = -1;
    std::size_t start = 0;
    while (true) {
        const std::size_t dash = segment.find('-', start);
        // Once no dash is left, substr takes the rest of the segment. An empty code, as in
        // "btp1-", matches nothing and fails.
        const std::string code = segment.substr(start, dash - start);
        const auto it = std::find(kTypeCodes.begin(), kTypeCodes.end(), code);
        if (it == kTypeCodes.end() || it - kTypeCodes.begin() <= last)
            return std::nullopt;
        last = static_cast<int>(it - kTypeCodes.begin());
        bits |= 1u << last;
        if (dash == std::string::npos)
            return bits;
        start = dash + 1;
    }
}

// The free word of a word segment; nothing when it is not one.
std::optional<std::string> ReadWordSegment(const std::string& segment)
{
    if (segment.size() <= 3 || segment.compare(0, 3, "wrd") != 0)
        return std::nullopt;
    const std::string encoded = segment.substr(3);
    auto word = FormDecode(encoded);
    // The decoded word must be valid UTF-8 and not blank once trimmed, and it must re-encode to
    // the same segment. "a%20b" decodes to "a b", but that encodes as "a+b", so the segment is
    // rejected.
    if (word && IsWellFormedUtf8(*word) && !TrimText(*word).empty() && FormEncode(*word) == encoded)
        return word;
    return std::nullopt;
}

bool IsDigits(std::string_view s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// The option part from segment `i` on into `search`: types, free word, sort order, each optional, in
// this order. False when the segments are not one.
bool ReadOptionPart(const std::vector<std::string>& segments, std::size_t i, SearchAddress& search)
{
    // A segment beginning with "btp" must be a valid types segment or the whole path fails. The
    // code does not go on to read it as a later part.
    if (i < segments.size() && segments[i].compare(0, 3, "btp") == 0) {
        const auto types = ReadTypeSegment(segments[i]);
        if (!types)
            return false;
        search.types = *types;
        ++i;
    }
    if (i < segments.size() && segments[i].compare(0, 3, "wrd") == 0) {
        auto word = ReadWordSegment(segments[i]);
        if (!word)
            return false;
        search.word = std::move(*word);
        ++i;
    }
    if (i < segments.size()) {
        const auto sort = std::find(kSortSegments.begin(), kSortSegments.end(), segments[i]);
        if (sort != kSortSegments.end()) {
            search.sort = static_cast<int>(sort - kSortSegments.begin()) + 1;
            ++i;
        }
    }
    // Any segment left over that is not a valid option makes the path fail.
    return i == segments.size();
}

} // namespace

std::vector<std::string> SplitPath(std::string_view path)
{
    std::vector<std::string> segments;
    // Starting at 1 skips the leading slash. Parse passes only paths that end with "/", so each
    // segment ends at a slash and no empty segment follows the trailing one.
    std::size_t start = 1;
    while (start < path.size()) {
        const std::size_t slash = path.find('/', start);
        segments.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return segments;
}

std::string FormEncode(std::string_view utf8)
{
    // Lower-case hex digits are used because FormDecode accepts only lower-case escapes.
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : utf8) {
        if (IsFormSafe(c))
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> FormDecode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+')
            out += ' ';
        else if (text[i] == '%') {
            // An escape needs two characters after the "%", so "%a" at the end of the text fails.
            if (i + 2 >= text.size())
                return std::nullopt;
            const std::string hex(text.substr(i + 1, 2));
            // "%2f" decodes to "/", while "%2F" is rejected.
            if (hex.size() != 2 || hex.find_first_not_of("0123456789abcdef") != std::string::npos)
                return std::nullopt;
            out += static_cast<char>(std::stoi(hex, nullptr, 16));
            i += 2;
        } else
            out += text[i];
    }
    return out;
}

AddressGrammar::AddressGrammar(const SiteCatalog& catalog)
{
    for (const auto& p : catalog.prefectures) {
        // A prefecture's number is its position in catalog.prefectures, which is also the position
        // of its city map in cityIndex_, since both are added together.
        prefectureByArea_.emplace(p.areaCtgr + "/" + p.areaAlpha, static_cast<int>(cityIndex_.size()));
        auto& cities = cityIndex_.emplace_back();
        for (std::size_t c = 0; c < p.cityOrder.size(); ++c)
            cities.emplace(p.cityOrder[c], static_cast<int>(c));
    }
    // A job segment the catalog lists outside the tree still addresses a search, as category 0.
    for (const auto& alpha : catalog.jobAlphas)
        jobByAlpha_[alpha] = {0, -1};
    // Categories are entered after the extra job segments, so a category or sub-category segment
    // replaces any category-0 entry of the same name.
    for (std::size_t c = 0; c < catalog.categories.size(); ++c) {
        jobByAlpha_[catalog.categories[c].alpha] = {static_cast<int>(c), -1};
        for (std::size_t s = 0; s < catalog.categories[c].subAlphas.size(); ++s)
            jobByAlpha_[catalog.categories[c].subAlphas[s]] = {static_cast<int>(c), static_cast<int>(s)};
    }
}

Address AddressGrammar::Parse(const std::string& path) const
{
    // The path must start and end with "/" and must hold no empty segment; a path of "/" alone is
    // rejected.
    if (path.size() < 2 || path.front() != '/' || path.back() != '/' || path.find("//") != std::string::npos)
        return {};
    const std::vector<std::string> segments = SplitPath(path);
    // "/jobdetail/123/" gives a Detail address with id "123".
    if (segments.size() == 2 && segments[0] == "jobdetail" && IsDigits(segments[1]))
        return {PageKind::Detail, segments[1], {}};
    if (segments.size() == 2 && segments[0] == "hw-jobdetail" && IsDigits(segments[1]))
        return {PageKind::HwDetail, segments[1], {}};
    if (auto search = ParseSearch(segments))
        return {PageKind::Search, {}, std::move(*search)};
    return {};
}

bool AddressGrammar::ReadJob(const std::vector<std::string>& s, std::size_t i, SearchAddress& search) const
{
    if (i >= s.size())
        return false;
    const auto it = jobByAlpha_.find(s[i]);
    if (it == jobByAlpha_.end())
        return false;
    search.category = it->second.first;
    search.sub = it->second.second;
    return true;
}

std::optional<SearchAddress> AddressGrammar::ParseSearch(const std::vector<std::string>& s) const
{
    SearchAddress search;
    // The area form needs a region, "jlist", a prefecture and at least one more segment.
    if (s.size() >= 4 && s[1] == "jlist") {
        const auto it = prefectureByArea_.find(s[0] + "/" + s[2]);
        if (it != prefectureByArea_.end()) {
            search.prefecture = it->second;
            const auto& cities = cityIndex_[static_cast<std::size_t>(it->second)];
            const auto city = cities.find(s[3]);
            if (city != cities.end()) {
                search.city = city->second;
                // The city reading is tried first. When the rest of the path fails after it, the
                // conditions are reset to the prefecture alone and segment 3 is read as the job
                // instead.
                if (ReadJob(s, 4, search) && ReadOptionPart(s, 5, search))
                    return search;
                search = SearchAddress{};
                search.prefecture = it->second;
            }
            if (ReadJob(s, 3, search) && ReadOptionPart(s, 4, search))
                return search;
        }
    }
    search = SearchAddress{}; // a place missing in the database: no area path
    if (ReadJob(s, 0, search) && ReadOptionPart(s, 1, search))
        return search;
    return std::nullopt;
}

} // namespace tovaro::sample_site
