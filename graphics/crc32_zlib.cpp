#include <zlib.h>

#include "graphics/crc32.h"

namespace crt16 {

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
  // zlib takes the length as uInt; a driver is far smaller than that.
  const uLong crc = crc32(0L, Z_NULL, 0);
  return static_cast<std::uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

}  // namespace crt16
