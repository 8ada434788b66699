#pragma once
// Test helper: write Shift-JIS expectations as readable UTF-8 literals.

#include <ostream>
#include <string>
#include <string_view>

#include "common/sjis_text.h"

namespace tovaro {

// Shows a text in a failed expectation as UTF-8.
inline void PrintTo(const SjisText& text, std::ostream* os)
{
    *os << '"' << SjisToUtf8(text) << '"';
}

} // namespace tovaro

namespace tovaro::test {

// A UTF-8 literal as a text, and as the code-page bytes a page or a record field holds.
inline SjisText Sjis(std::string_view utf8)
{
    return Utf8ToSjis(utf8);
}
inline std::string S(std::string_view utf8)
{
    return Utf8ToSjis(utf8).Bytes();
}
// Back in UTF-8.
inline std::string U(const SjisText& text)
{
    return SjisToUtf8(text);
}
inline std::string U(std::string_view bytes)
{
    return SjisToUtf8(SjisText(bytes));
}

} // namespace tovaro::test
