// Reads back what the terminal display writes, as a terminal would: sixel
// images, kitty graphics and iTerm2 inline images, text-cell art.  Written
// from the protocols' descriptions, apart from the encoders under test.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "displays/core/screen.h"

namespace crt16::testing {

// Every control string in output that starts with intro (such as
// "\x1bP" or "\x1b_G"), from intro through its string terminator (ESC \ or,
// for OSC, BEL); an unterminated one is left out.
std::vector<std::string_view> control_strings(std::string_view output, std::string_view intro);

std::optional<std::vector<std::uint8_t>> unbase64(std::string_view text);

// Reads output as a terminal's parser does and says the first sequence that
// does not open and close what it means, empty when there is none: a
// control sequence cut short (by a control byte, another ESC, or the end),
// a string (OSC, DCS, APC, PM, SOS) never ended, a string terminator
// (ESC \) outside a string, an ESC with nothing after it, and at the end
// the alternate screen (?1049) still entered, the cursor (?25) still
// hidden, or colours not reset by the last SGR.
std::string sequence_faults(std::string_view output);

// A sixel image decoded: the register each pixel was painted with, -1 for
// none; and each register's colour as given, in percent.
struct SixelImage {
  std::string error;  // empty when it decoded
  int width = 0;      // from the raster attributes
  int height = 0;
  std::vector<int> pixels;
  std::array<std::array<int, 3>, 256> registers{};
  std::array<bool, 256> defined{};
  std::vector<int> parameters;  // P1;P2;P3 before 'q'
};
SixelImage decode_sixel(std::string_view dcs);

// The chunks of one kitty graphics transmission, starting with the first
// APC in output that carries a=T: the keys of each chunk and their
// payloads joined.
struct KittyImage {
  std::string error;
  std::vector<std::string> controls;
  std::vector<std::size_t> payload_sizes;
  std::string payload;
};
KittyImage read_kitty(std::string_view output);

// Text-cell art drawn on a terminal of cols x rows cells.
struct Colour {
  bool set = false;
  bool indexed = false;  // 38;5 / 48;5
  int index = 0;
  Rgb rgb{};
  friend bool operator==(const Colour&, const Colour&) = default;
};
struct Cell {
  std::string glyph = " ";
  Colour fg;
  Colour bg;
  bool written = false;
};
struct TextScreen {
  std::string error;
  int cols = 0;
  int rows = 0;
  std::vector<Cell> cells;
  [[nodiscard]] const Cell& at(int col, int row) const {
    return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) +
                 static_cast<std::size_t>(col)];
  }
};
// Plays output from its last screen clear (ESC [ 2 J) on: cursor
// positions, SGR colours, UTF-8 characters one cell each.
TextScreen play_text(std::string_view output, int cols, int rows);

// Bytes of a charset (as iconv names it) in UTF-8, strictly: nullopt for a
// byte sequence the charset does not define, or a charset iconv lacks.
std::optional<std::string> to_utf8(std::string_view bytes, const char* charset);

// Which sub-cells of a cell a block character covers in its foreground:
// bits top-left 1, top-right 2, bottom-left 4, bottom-right 8; nullopt for a
// character that is not a block.
std::optional<unsigned> block_mask(std::string_view glyph);

}  // namespace crt16::testing
