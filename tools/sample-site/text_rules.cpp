/*
 * Implements the text helpers as byte-level substring replacements on UTF-8, so each rule is a
 * fixed order of ReplaceText calls and that order decides the result. RoundTrip feeds
 * MapLookAlikes, and NormalizeNumber works on RoundTrip's output.
 */
#include "tools/sample-site/text_rules.h"

#include <array>
#include <utility>

namespace tovaro::sample_site {

std::string ReplaceText(std::string text, std::string_view from, std::string_view to)
{
    // The search resumes after the inserted `to`, so a `to` that contains `from` is never replaced
    // again; for example, "a" to "aa" on "aa" gives "aaaa".
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string TrimText(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 0x20)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20)
        --e;
    return std::string(text.substr(b, e - b));
}

std::string Join(const std::vector<std::string>& items, std::string_view joiner)
{
    std::string out;
    for (const auto& item : items) {
        if (!out.empty())
            out += joiner;
        out += item;
    }
    return out;
}

std::string RoundTrip(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A lead byte from 0xF0 to 0xF4 starts a four-byte UTF-8 sequence; one with fewer than
        // four bytes left is copied unchanged.
        if (c >= 0xF0 && c <= 0xF4 && i + 4 <= text.size()) {
            out += '?';
            i += 4;
        } else {
            out += text[i];
            ++i;
        }
    }
    return MapLookAlikes(ReplaceText(ReplaceText(out, "\u00E9", "?"), "\u4E02", "?"));
}

std::string MapLookAlikes(std::string_view text)
{
    return ReplaceText(ReplaceText(std::string(text), "\u301C", "\uFF5E"), "\u2212", "\uFF0D");
}

std::string NormalizeNumber(std::string text)
{
    // Each pair runs over the whole text in array order, so the blank and dash forms are settled
    // before the digits.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> steps{{
        {"\u3000", " "},
        {"?", "-"},
        {"\u2010", "-"},
        {"\uFF0D", "-"},
        {"\u2015", "-"},
        {"\uFF11", "1"},
        {"\uFF12", "2"},
        {"\uFF13", "3"},
        {"\uFF14", "4"},
        {"\uFF15", "5"},
        {"\uFF16", "6"},
        {"\uFF17", "7"},
        {"\uFF18", "8"},
        {"\uFF19", "9"},
        {"\uFF10", "0"},
    }};
    for (const auto& [from, to] : steps)
        text = ReplaceText(std::move(text), from, to);
    return text;
}

std::string CsvValue(std::string text)
{
    text = ReplaceText(std::move(text), "\u3000", " ");
    text = ReplaceText(std::move(text), "\\u0026", "&");
    text = ReplaceText(std::move(text), "\\u003c", "<");
    text = ReplaceText(std::move(text), "\\u003e", ">");
    // These are literal backslash sequences in the page data, not control characters.
    text = ReplaceText(std::move(text), "\\\\r\\\\n", " ");
    // Trimming comes last so that blanks produced by the replacements at either end are removed
    // too.
    return TrimText(text);
}

std::string PhoneRule(std::string text)
{
    // This is a substring test, so any number containing "00000" is dropped, not just an all-zero
    // one.
    if (text.find("0000-0000") != std::string::npos || text.find("00000") != std::string::npos || text == "0")
        return {};
    return text;
}

} // namespace tovaro::sample_site
