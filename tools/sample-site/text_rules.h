#pragma once
// Text helpers shared by the pages and their expected rows, and the rules by which a correct
// reader's CSV value follows from a page's text. The reader converts every page line to Shift-JIS
// and the tests convert the CSV back to UTF-8; the generated texts use only characters that survive
// that round trip unchanged, apart from the three RoundTrip handles. Nothing here fails.

#include <string>
#include <string_view>
#include <vector>

namespace tovaro::sample_site {

// `text` with every `from` replaced by `to`, left to right.
std::string ReplaceText(std::string text, std::string_view from, std::string_view to);

// `text` without leading and trailing bytes up to 0x20.
std::string TrimText(std::string_view text);

std::string Join(const std::vector<std::string>& items, std::string_view joiner);

// What the Shift-JIS round trip makes of UTF-8 text: U+301C and U+2212 come back as their code-page
// look-alikes U+FF5E and U+FF0D; a character beyond U+FFFF (an emoji), U+00E9 and U+4E02 (which
// have no code-page form either) become "?".
std::string RoundTrip(std::string_view text);

// The same, but characters without a form stand as themselves: only the look-alikes are mapped.
std::string MapLookAlikes(std::string_view text);

// The reader's number normalisation, on the round-tripped UTF-8 text.
std::string NormalizeNumber(std::string text);

// What the row writer does to every value: escapes resolved, full-width blanks and line breaks
// made spaces, trimmed.
std::string CsvValue(std::string text);

// A phone number as the reader keeps it: empty when it is a placeholder.
std::string PhoneRule(std::string text);

} // namespace tovaro::sample_site
