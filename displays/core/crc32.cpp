// CRC-32 four bytes a step through tables made at compile time: table k
// gives the CRC of a byte followed by k zero bytes.  On a driver file, in a
// fresh process, two fifths of the time a byte a step takes, with 4 KiB of
// tables instead of 1.
// tests/graphics/crc32_test.cpp holds it to zlib's results.
#include "displays/core/crc32.h"

#include <array>
#include <cstddef>

namespace crt16 {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320U;

constexpr std::array<std::array<std::uint32_t, 256>, 4> kTables = [] {
  std::array<std::array<std::uint32_t, 256>, 4> tables{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1U) != 0 ? (crc >> 1) ^ kPolynomial : crc >> 1;
    tables[0][byte] = crc;
  }
  for (std::size_t k = 1; k != tables.size(); ++k)
    for (std::size_t n = 0; n != 256; ++n)
      tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFFU];
  return tables;
}();

}  // namespace

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
  const auto& t = kTables;
  std::uint32_t c = 0xFFFFFFFFU;
  std::size_t i = 0;
  for (; i + 4 <= bytes.size(); i += 4) {
    c ^= std::uint32_t{bytes[i]} | std::uint32_t{bytes[i + 1]} << 8 |
         std::uint32_t{bytes[i + 2]} << 16 | std::uint32_t{bytes[i + 3]} << 24;
    c = t[3][c & 0xFFU] ^ t[2][(c >> 8) & 0xFFU] ^ t[1][(c >> 16) & 0xFFU] ^ t[0][c >> 24];
  }
  for (; i < bytes.size(); ++i) c = t[0][(c ^ bytes[i]) & 0xFFU] ^ (c >> 8);
  return c ^ 0xFFFFFFFFU;
}

}  // namespace crt16
