/*
 * Checks --rename-field names, decides per (seed, path) which content faults a page gets, and
 * escapes text in the two ways the site writes it: into HTML and into page data.
 */
#include "tools/sample-site/content_faults.h"

#include <algorithm>

#include "tools/sample-site/site_random.h"

namespace tovaro::sample_site {

// A name qualifies exactly when it equals the name of an entry of kRenameableFields. The
// comparison is exact and case-sensitive.
bool IsRenameableField(std::string_view name)
{
    return std::any_of(kRenameableFields.begin(), kRenameableFields.end(),
                       [name](const RenameableField& field) { return field.name == name; });
}

ContentFaults DecideContentFaults(std::uint64_t seed, std::string_view path, const ContentSwitches& switches)
{
    ContentFaults faults;
    // A rate of 0 skips the draw. Otherwise the fault applies when the draw for this (seed, path)
    // under its own label falls below the rate, so a path always gets the same answer.
    faults.unmarked = switches.unmarkedRate > 0 && UnitDraw(seed, "unmarked", path) < switches.unmarkedRate;
    faults.oddChars = switches.oddCharsRate > 0 && UnitDraw(seed, "odd-chars", path) < switches.oddCharsRate;
    faults.markup = switches.markupRate > 0 && UnitDraw(seed, "markup", path) < switches.markupRate;
    return faults;
}

// Characters other than the five are copied byte by byte, so multi-byte UTF-8 passes through
// unchanged.
std::string HtmlText(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#x27;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string ScriptText(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "\\u0026";
            break;
        case '<':
            out += "\\u003c";
            break;
        case '>':
            out += "\\u003e";
            break;
        case '"':
            // The C++ literal yields four characters, three backslashes and then a quote.
            out += "\\\\\\\"";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace tovaro::sample_site
