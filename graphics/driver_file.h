// The driver file EGAVGA.BGI: what the graphics layer needs to start, held
// as data.  It is only ever read, never executed or loaded as a library.
//
// Layout, numbers little-endian:
//
//   offset  size  field
//   0       8     signature "CRT16DRV"
//   8       2     format version, kDriverVersion
//   10      2     number of sections that follow
//   12      ...   sections, each: 4-byte tag, 4-byte length, payload
//   end-4   4     CRC-32 (zlib's) of every byte before it
//
// Sections, each exactly once, in any order:
//   "MODE"  width u16, height u16, colours u16; must be 640, 480, 16
//   "PALT"  count u16 (= colours), then count times red, green, blue
//   "FONT"  width u8 (8), height u8 (8), first u16, count u16, then the
//           fallback glyph (8 bytes), then count glyphs of 8 bytes for the
//           codes first..first+count-1; every other code gets the fallback.
//           first + count is at most 256.
// Every length must be exactly what its fields need, and the sections must
// end where the checksum begins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "displays/core/screen.h"

namespace crt16 {

inline constexpr std::uint16_t kDriverVersion = 1;

// No valid driver comes near this; a larger file is refused unread.
inline constexpr std::size_t kMaxDriverFileSize = std::size_t{64} * 1024;

// What a driver file holds once read.
struct DriverData {
  Palette palette{};
  Font font{};  // all 256 codes, the fallback filled in
};

// Reads a driver file's bytes into out.  Returns 0 when they are a valid
// driver, -4 when they are not (out is then unspecified), -5 when there are
// more than kMaxDriverFileSize of them.  Any bytes whatever are safe to hand
// in: nothing is read outside them.
std::int16_t parse_driver(std::span<const std::uint8_t> bytes, DriverData& out);

// Reads the driver file at path into out, reading at most
// kMaxDriverFileSize + 1 bytes, and never waits on what it finds there: only
// a regular file is read, and it is checked to be one on the descriptor
// opened (without blocking), so a pipe or device put there after the first
// look is not read either.  Returns kDriverNotFound when path holds no
// regular file (nothing, a directory, a FIFO, a device), kInvalidDriver for
// a regular file that cannot be opened or read (with *read_error, when
// given, set to the errno that says why; else it is set to 0),
// kNoDriverMemory when there is no memory to read it into, else
// parse_driver's result.  Throws nothing.
std::int16_t load_driver_file(const std::string& path, DriverData& out,
                              int* read_error = nullptr) noexcept;

// The bytes of a driver file holding palette and font.  The glyph range
// written is the smallest that holds every glyph differing from fallback.
std::vector<std::uint8_t> build_driver(const Palette& palette, const Font& font,
                                       const Glyph& fallback);

}  // namespace crt16
