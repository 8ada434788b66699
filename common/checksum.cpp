/*
 * Computes CRC-32 byte by byte through a 256-entry table built once, on the first call, from the
 * reflected polynomial.
 */
#include "common/checksum.h"

#include <array>

namespace tovaro {

std::uint32_t Crc32(std::string_view data, std::uint32_t previous)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Inverting `previous` undoes its final inversion, so the run resumes where the last piece
    // ended.
    std::uint32_t crc = previous ^ 0xFFFFFFFFu;
    for (const char ch : data)
        crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

} // namespace tovaro
