// Eight bytes as one word, for the scans that pass over runs of one colour
// eight pixels at a time (the shrink, text art, sixel, the quick PNG).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace crt16 {

// Eight bytes of the value v, as one word.
constexpr std::uint64_t eight_of(std::uint8_t v) { return v * std::uint64_t{0x0101010101010101}; }

// The eight bytes at bytes as one word, the first in its lowest byte on
// every machine, so that the lowest set bit of a difference falls in the
// first byte that differs.
inline std::uint64_t word_at(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

}  // namespace crt16
