#pragma once
// Test helper: write Shift-JIS expectations as readable UTF-8 literals.

#include <string>
#include <string_view>

#include "common/sjis_text.h"

namespace tovaro::test {

inline std::string S(std::string_view utf8)
{
    return Utf8ToSjis(utf8);
}
inline std::string U(std::string_view sjis)
{
    return SjisToUtf8(sjis);
}

} // namespace tovaro::test
