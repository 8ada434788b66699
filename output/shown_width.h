#pragma once
// How wide text shows: on a terminal and in a sheet's column, two columns for a wide character
// (CJK, full-width forms), one for any other (half-width katakana included).

#include <cstddef>
#include <string_view>

namespace tovaro {

// The columns `text` (UTF-8, one line) takes; `bytesWithin` is set to the bytes of its whole
// characters that fit in `limit` columns.
std::size_t ShownColumns(std::string_view text, std::size_t& bytesWithin, std::size_t limit);

// The columns of the widest line of `text` (UTF-8, lines ended by LF).
std::size_t ShownWidth(std::string_view text);

} // namespace tovaro
