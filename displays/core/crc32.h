// CRC-32 as zlib and PNG compute it (the polynomial 0xEDB88320, reflected,
// starting from and ending with all bits inverted): the driver file's
// checksum and the quick PNG's chunks.  A table of our own in every build:
// the browser's has no zlib, and a Linux program that writes no PNG with
// libpng need not load it.
#pragma once

#include <cstdint>
#include <span>

namespace crt16 {

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes);

}  // namespace crt16
