// The driver file's checksum: CRC-32 as zlib computes it (the polynomial
// 0xEDB88320, reflected, starting from and ending with all bits inverted).
// A table of our own (crc32_table.cpp) in every build: the browser's has no
// zlib, and a Linux program that writes no PNG need not load it.
#pragma once

#include <cstdint>
#include <span>

namespace crt16 {

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes);

}  // namespace crt16
