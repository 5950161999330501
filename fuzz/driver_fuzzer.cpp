// libFuzzer target for the driver file reader.  Any bytes must either load
// or be refused with -4 (-5 when there are too many), without reading
// outside them; what loads must survive being written and read back.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "graphics/driver_file.h"

namespace {

void check(std::span<const std::uint8_t> bytes) {
  crt16::DriverData data;
  const std::int16_t code = crt16::parse_driver(bytes, data);
  if (code != 0 && code != -4 && code != -5) __builtin_trap();
  if ((code == -5) != (bytes.size() > crt16::kMaxDriverFileSize)) __builtin_trap();
  if (code != 0) return;

  // Any glyph can serve as the fallback when writing: the file read back
  // holds the same palette and the same 256 glyphs.
  const std::vector<std::uint8_t> again =
      crt16::build_driver(data.palette, data.font, data.font[0]);
  crt16::DriverData reread;
  if (crt16::parse_driver(again, reread) != 0) __builtin_trap();
  if (reread.palette != data.palette || reread.font != data.font) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  check(bytes);
  // The checksum turns away nearly every mutation at once.  Read the bytes
  // a second time with a correct checksum in their last four, so the fuzzer
  // also reaches the sections behind it.
  if (size >= 4 && size <= crt16::kMaxDriverFileSize) {
    std::vector<std::uint8_t> sealed(bytes.begin(), bytes.end());
    const std::size_t body = size - 4;
    const auto crc = static_cast<std::uint32_t>(crc32(0, sealed.data(), static_cast<uInt>(body)));
    for (std::size_t i = 0; i < 4; ++i)
      sealed[body + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    check(sealed);
  }
  return 0;
}
