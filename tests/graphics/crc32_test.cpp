// The driver file's checksum (displays/core/crc32.cpp), which no build
// takes from zlib, held to zlib's own crc32 here, where both are at hand.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "displays/core/crc32.h"
#include "graphics_testing.h"

namespace crt16 {
namespace {

std::uint32_t zlib_crc32(const std::vector<std::uint8_t>& bytes) {
  return static_cast<std::uint32_t>(
      crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

TEST(Crc32Table, GivesZlibsChecksum) {
  std::vector<std::uint8_t> every_byte(256);
  for (std::size_t i = 0; i < every_byte.size(); ++i) every_byte[i] = static_cast<std::uint8_t>(i);
  std::vector<std::uint8_t> ones(4096, 0xFF);
  struct Row {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Row> rows = {
      {"nothing", {}},
      {"one zero byte", {0}},
      {"the usual check string", bytes_of("123456789")},
      {"every byte value", every_byte},
      {"all bits set", ones},
      {"the driver file the build made", testing::read_bytes(CRT16_DRIVER_DIR "/EGAVGA.BGI")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(crc32_of(row.bytes), zlib_crc32(row.bytes));
  }
  // The value every CRC-32 of this kind gives for the check string.
  EXPECT_EQ(crc32_of(bytes_of("123456789")), 0xCBF43926u);
}

}  // namespace
}  // namespace crt16
