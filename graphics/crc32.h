// The driver file's checksum: CRC-32 as zlib computes it (the polynomial
// 0xEDB88320, reflected, starting from and ending with all bits inverted).
// Two implementations, one chosen by the build: zlib's where zlib is there
// (crc32_zlib.cpp), a table of our own for the browser, where it is not
// (crc32_table.cpp).
#pragma once

#include <cstdint>
#include <span>

namespace crt16 {

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes);

}  // namespace crt16
