#pragma once
// What goes wrong inside a page that arrives whole: a redesign that renames the markers a reader
// looks for, one data item renamed on every page, characters without a code page 932 form, and
// markup in a posting's texts. Which pages get a shared fault is decided per (seed, path), so a page
// is always drawn the same. Nothing here fails.

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "extract/job_record.h"

namespace tovaro::sample_site {

struct ContentSwitches {
    double unmarkedRate = 0;             // share of detail pages served after a redesign
    std::set<std::string> renamedFields; // fields renamed on every detail page (kRenameableFields)
    double oddCharsRate = 0;             // share of postings with characters that have no CP932 form
    double markupRate = 0;               // share of ordinary postings whose texts hold markup
};

// The names --rename-field takes, and the column each empties.
struct RenameableField {
    std::string_view name;
    Col column;
};
inline constexpr std::array<RenameableField, 3> kRenameableFields{{
    {"company", Col::CompanyName},
    {"salary", Col::Salary},
    {"fax", Col::CompanyFax},
}};
bool IsRenameableField(std::string_view name);

// The content faults of the page at `path`.
struct ContentFaults {
    bool unmarked = false;
    bool oddChars = false;
    bool markup = false;
};
ContentFaults DecideContentFaults(std::uint64_t seed, std::string_view path, const ContentSwitches& switches);

// The texts the odd-characters fault adds, as literal UTF-8: after the company name "・Café丂"
// (U+00E9, U+4E02), before the job title "😀" (U+1F600). None of the three has a CP932 form.
inline constexpr std::string_view kOddCompanySuffix = "・Caf\u00E9\u4E02";
inline constexpr std::string_view kOddTitlePrefix = "\U0001F600";

// The texts the markup fault adds, literally: before the company name and after the job title.
inline constexpr std::string_view kMarkupCompanyPrefix = "<script>alert(1)</script>";
inline constexpr std::string_view kMarkupTitleSuffix = "\"><img src=x onerror=alert(1)>";

// `text` as the site writes text into its HTML: &, <, >, " and ' as character references.
std::string HtmlText(std::string_view text);

// `text` as the site writes a value into its page data, a JSON string inside a script string:
// <, > and & as \u003c, \u003e and \u0026, a quote as an escaped backslash and an escaped quote.
std::string ScriptText(std::string_view text);

} // namespace tovaro::sample_site
