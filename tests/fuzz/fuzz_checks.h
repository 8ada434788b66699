#pragma once
// Checks shared by the fuzz targets. A failed check aborts, which libFuzzer reports as a crash and
// the replay test as a failed test.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "common/sjis_text.h"

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                         \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

namespace tovaro::fuzz {

inline std::string_view AsText(const unsigned char* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// Every lead byte is followed by a trail byte.
inline bool IsWellFormedSjis(std::string_view s)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!IsLeadByte(static_cast<unsigned char>(s[i])))
            continue;
        if (i + 1 >= s.size() || !IsTrailByte(static_cast<unsigned char>(s[i + 1])))
            return false;
        ++i;
    }
    return true;
}

// The UTF-8 sequence at `i`, by the byte ranges of Unicode's table 3-7: its length when it is well
// formed, otherwise the length of its maximal ill-formed prefix (at least 1), the bytes that could
// still begin a well-formed sequence.
struct Utf8Sequence {
    std::size_t length;
    bool wellFormed;
};

inline Utf8Sequence ScanUtf8(std::string_view s, std::size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
        return {1, true};
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        lo = c == 0xE0 ? 0xA0 : 0x80;
        hi = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        lo = c == 0xF0 ? 0x90 : 0x80;
        hi = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {1, false};
    }
    std::size_t k = 1;
    for (; k <= need && i + k < s.size(); ++k) {
        const auto x = static_cast<unsigned char>(s[i + k]);
        if (x < (k == 1 ? lo : 0x80) || x > (k == 1 ? hi : 0xBF))
            break;
    }
    return {k, k == need + 1};
}

inline bool IsWellFormedUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Sequence seq = ScanUtf8(s, i);
        if (!seq.wellFormed)
            return false;
        i += seq.length;
    }
    return true;
}

// A CSV line of `columns` double-quoted values separated by commas and ended by CR LF, where a
// double quote inside a value is always doubled.
inline bool IsWellFormedRow(std::string_view row, std::size_t columns)
{
    std::size_t i = 0;
    for (std::size_t col = 0; col < columns; ++col) {
        if (i >= row.size() || row[i] != '"')
            return false;
        ++i;
        for (;;) {
            const std::size_t q = row.find('"', i);
            if (q == std::string_view::npos)
                return false;
            if (q + 1 < row.size() && row[q + 1] == '"') {
                i = q + 2;
                continue;
            }
            i = q + 1;
            break;
        }
        if (col + 1 < columns) {
            if (i >= row.size() || row[i] != ',')
                return false;
            ++i;
        }
    }
    return row.substr(i) == "\r\n";
}

} // namespace tovaro::fuzz
