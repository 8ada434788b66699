/*
 * Counts how many terminal columns UTF-8 text takes: one below U+1100 or in U+FF61–U+FF9F, two
 * otherwise. ShownColumns also reports how many bytes fit within a column limit. ShownWidth splits
 * on LF and keeps the widest line.
 */
#include "output/shown_width.h"

#include <algorithm>

#include "common/utf8_text.h"

namespace tovaro {

std::size_t ShownColumns(std::string_view text, std::size_t& bytesWithin, std::size_t limit)
{
    std::size_t columns = 0;
    bytesWithin = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t n = Utf8CharLength(lead);
        // Lead byte masked to its payload bits, e.g. 0x7F >> 3 keeps four for a three-byte
        // character.
        char32_t code = n == 1 ? lead : lead & (0x7F >> n);
        for (std::size_t k = 1; k < n && i + k < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        const bool halfWidth = code < 0x1100 || (code >= 0xFF61 && code <= 0xFF9F);
        columns += halfWidth ? 1 : 2;
        i += n;
        // Columns only grow, so bytesWithin freezes before the first character that overflows:
        // "aあ" with limit 2 gives 3 columns, bytesWithin 1.
        if (columns <= limit)
            bytesWithin = std::min(i, text.size());
    }
    return columns;
}

std::size_t ShownWidth(std::string_view text)
{
    std::size_t widest = 0;
    std::size_t unused = 0;
    // <= also visits the empty piece after a final LF.
    for (std::size_t from = 0; from <= text.size();) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        widest = std::max(widest, ShownColumns(text.substr(from, end - from), unused, 0));
        from = end + 1;
    }
    return widest;
}

} // namespace tovaro
