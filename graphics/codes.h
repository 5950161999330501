// The graphics layer's result codes, as graphresult gives them, and their
// texts.  0 is success; the failures are negative.
#pragma once

#include <cstdint>

namespace crt16 {

namespace graph_error {
inline constexpr std::int16_t kOk = 0;
inline constexpr std::int16_t kNotInstalled = -1;
inline constexpr std::int16_t kNoHardware = -2;
inline constexpr std::int16_t kDriverNotFound = -3;
inline constexpr std::int16_t kInvalidDriver = -4;
inline constexpr std::int16_t kNoDriverMemory = -5;
inline constexpr std::int16_t kNoScanMemory = -6;
inline constexpr std::int16_t kNoFloodMemory = -7;
inline constexpr std::int16_t kFontNotFound = -8;
inline constexpr std::int16_t kNoFontMemory = -9;
inline constexpr std::int16_t kInvalidMode = -10;
inline constexpr std::int16_t kGeneral = -11;
inline constexpr std::int16_t kIo = -12;
inline constexpr std::int16_t kInvalidFont = -13;
inline constexpr std::int16_t kInvalidFontNumber = -14;
inline constexpr std::int16_t kInvalidPrinterInit = -16;
inline constexpr std::int16_t kPrinterNotLinked = -17;
inline constexpr std::int16_t kInvalidVersion = -18;
}  // namespace graph_error

// The text for a code: "No error" for kOk, a fixed text for each named
// failure ("Device driver file not found (EGAVGA.BGI)" for kDriverNotFound),
// and "Graphics error (N)" for any other, N being the code as an unsigned
// 16-bit number (65521 for -15; when there is no memory left to make that
// text, "Graphics error").  The text is never freed or changed while the
// process runs.
const char* graph_error_text(std::int16_t code) noexcept;

}  // namespace crt16
