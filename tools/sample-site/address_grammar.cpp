#include "tools/sample-site/address_grammar.h"

#include <algorithm>
#include <array>

#include "tools/sample-site/text_rules.h"

namespace tovaro::sample_site {

namespace {

// The employment-type codes in check-box order.
constexpr std::array<std::string_view, 7> kTypeCodes{"btp1", "btp3", "btp4", "btp5", "btp8", "btp9", "btp7"};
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

bool IsTypeSegment(const std::string& segment)
{
    int last = -1;
    std::size_t start = 0;
    while (true) {
        const std::size_t dash = segment.find('-', start);
        const std::string code = segment.substr(start, dash - start);
        const auto it = std::find(kTypeCodes.begin(), kTypeCodes.end(), code);
        if (it == kTypeCodes.end() || it - kTypeCodes.begin() <= last)
            return false;
        last = static_cast<int>(it - kTypeCodes.begin());
        if (dash == std::string::npos)
            return true;
        start = dash + 1;
    }
}

bool IsWordSegment(const std::string& segment)
{
    if (segment.size() <= 3 || segment.compare(0, 3, "wrd") != 0)
        return false;
    const std::string encoded = segment.substr(3);
    const auto word = FormDecode(encoded);
    return word && IsWellFormedUtf8(*word) && !TrimText(*word).empty() && FormEncode(*word) == encoded;
}

bool IsDigits(std::string_view s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// The option part from segment `i` on: types, free word, sort order, each optional, in this order.
bool IsOptionPart(const std::vector<std::string>& segments, std::size_t i)
{
    if (i < segments.size() && segments[i].compare(0, 3, "btp") == 0) {
        if (!IsTypeSegment(segments[i]))
            return false;
        ++i;
    }
    if (i < segments.size() && segments[i].compare(0, 3, "wrd") == 0) {
        if (!IsWordSegment(segments[i]))
            return false;
        ++i;
    }
    if (i < segments.size() &&
        std::find(kSortSegments.begin(), kSortSegments.end(), segments[i]) != kSortSegments.end())
        ++i;
    return i == segments.size();
}

} // namespace

std::vector<std::string> SplitPath(std::string_view path)
{
    std::vector<std::string> segments;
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
            if (i + 2 >= text.size())
                return std::nullopt;
            const std::string hex(text.substr(i + 1, 2));
            if (hex.size() != 2 || hex.find_first_not_of("0123456789abcdef") != std::string::npos)
                return std::nullopt;
            out += static_cast<char>(std::stoi(hex, nullptr, 16));
            i += 2;
        } else
            out += text[i];
    }
    return out;
}

AddressGrammar::AddressGrammar(const SiteCatalog& catalog) : jobAlphas_(catalog.jobAlphas)
{
    for (const auto& p : catalog.prefectures)
        citiesByArea_[p.areaCtgr + "/" + p.areaAlpha] = p.cityAlphas;
}

Address AddressGrammar::Parse(const std::string& path) const
{
    if (path.size() < 2 || path.front() != '/' || path.back() != '/' || path.find("//") != std::string::npos)
        return {};
    const std::vector<std::string> segments = SplitPath(path);
    if (segments.size() == 2 && segments[0] == "jobdetail" && IsDigits(segments[1]))
        return {PageKind::Detail, segments[1]};
    if (segments.size() == 2 && segments[0] == "hw-jobdetail" && IsDigits(segments[1]))
        return {PageKind::HwDetail, segments[1]};
    if (IsSearchPath(segments))
        return {PageKind::Search, {}};
    return {};
}

bool AddressGrammar::IsSearchPath(const std::vector<std::string>& s) const
{
    const auto isJob = [&](std::size_t i) { return i < s.size() && jobAlphas_.count(s[i]) > 0; };
    if (s.size() >= 4 && s[1] == "jlist") {
        const auto it = citiesByArea_.find(s[0] + "/" + s[2]);
        if (it != citiesByArea_.end()) {
            if (it->second.count(s[3]) && isJob(4) && IsOptionPart(s, 5))
                return true;
            if (isJob(3) && IsOptionPart(s, 4))
                return true;
        }
    }
    return isJob(0) && IsOptionPart(s, 1); // a place missing in the database: no area path
}

} // namespace tovaro::sample_site
