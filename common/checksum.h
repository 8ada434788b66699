#pragma once
// CRC-32 (the polynomial of zip and PNG), continuable over pieces of a text.

#include <cstdint>
#include <string_view>

namespace tovaro {

// The CRC-32 of `data` following bytes whose CRC-32 was `previous` (0 for the first piece), so that
// Crc32(b, Crc32(a)) == Crc32(a + b). Never fails.
std::uint32_t Crc32(std::string_view data, std::uint32_t previous = 0);

} // namespace tovaro
