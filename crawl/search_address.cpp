/*
 * Builds the parts of one search's address and its caption. BuildOptionPart turns the employment
 * types, free word and sort order into trailing segments, and UrlFormEncode encodes the free word
 * for it. AreaPath gives the place's leading segments, and SearchPath joins area path, job code
 * and option part in that order. BuildConditionText builds the status-line caption from the same
 * place and category.
 */
#include "crawl/search_address.h"

#include <array>
#include <cstring>

#include "common/sjis_text.h"

namespace tovaro {

namespace {

// The i-th code stands for employmentTypes[i], and checked ones are joined with "-" in this order,
// so types 0 and 1 checked give "btp1-btp3/".
constexpr std::array<std::string_view, 7> kEmploymentTypeCodes = {"btp1", "btp3", "btp4", "btp5",
                                                                  "btp8", "btp9", "btp7"};
// Indexed by sort order; order 0 adds no segment, so the default sort leaves the address without
// one.
constexpr std::array<std::string_view, 6> kSortSegments = {"", "srt2/", "srt6/", "srt7/", "srt8/", "srt9/"};

bool StaysInForm(unsigned char c)
{
    // The c != 0 test is needed because strchr also finds the string's terminating null, which
    // would otherwise let a 0 byte through unencoded.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != 0 && std::strchr("!$'()*-.@_", c) != nullptr);
}

} // namespace

std::string BuildOptionPart(const SearchSnapshot& snapshot)
{
    return BuildOptionPart(snapshot.employmentTypes, snapshot.freeWord, snapshot.sortOrder);
}

std::string BuildOptionPart(const std::array<bool, 7>& employmentTypes, const SjisText& freeWord, int sortOrder)
{
    std::string result;
    std::string types;
    for (std::size_t i = 0; i < kEmploymentTypeCodes.size(); ++i) {
        if (!employmentTypes[i])
            continue;
        if (!types.empty())
            types += '-';
        types += kEmploymentTypeCodes[i];
    }
    if (!types.empty())
        result += types + "/";
    // Trimmed first, so a free word of only spaces adds no segment; it is converted to UTF-8
    // before encoding, so each non-ASCII byte becomes "%xx".
    const SjisText word = Trim(freeWord);
    if (!word.empty())
        result += "wrd" + UrlFormEncode(SjisToUtf8(word)) + "/";
    // Any value outside 1..5, 0 included, adds nothing.
    if (sortOrder >= 1 && sortOrder <= 5)
        result += kSortSegments[static_cast<std::size_t>(sortOrder)];
    return result;
}

std::string UrlFormEncode(std::string_view utf8)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // Reserves the worst case of three output bytes per input byte.
    out.reserve(utf8.size() * 3);
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (StaysInForm(c)) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // High nibble, then low nibble: byte 0xE6 gives "%e6".
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string AreaPath(const AreaPartRow& row)
{
    std::string path = row.areaCtgr + "/jlist/" + row.areaAlpha + "/";
    // An empty cityAlpha marks a prefecture's row, which ends after its areaAlpha segment.
    if (!row.cityAlpha.empty())
        path += row.cityAlpha + "/";
    return path;
}

std::string SearchPath(std::string_view areaPath, std::string_view jobCode, std::string_view optionPart)
{
    std::string path(areaPath);
    path += TrimView(jobCode);
    path += '/';
    // The option part is either empty or ends in "/", so the path ends in "/" either way.
    path += optionPart;
    return path;
}

SjisText BuildConditionText(const SearchSnapshot& snapshot, const SearchSnapshot::Place& place,
                            const SearchSnapshot::Category& category)
{
    // Static, so the separators are converted only once.
    static const SjisText colon = Utf8ToSjis(" : ");
    static const SjisText arrow = Utf8ToSjis(" > ");
    SjisText text;
    // Prefecture 0 means the places are prefectures themselves, so no prefecture prefix is added.
    if (snapshot.prefecture != 0)
        text += Trim(snapshot.prefectureText);
    text += Trim(place.text);
    text += colon;
    // Only a sub-category is prefixed with its parent: "place : parent > sub".
    if (category.level == 1) {
        text += Trim(category.parentText);
        text += arrow;
    }
    text += Trim(category.text);
    return text;
}

} // namespace tovaro
