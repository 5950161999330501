/*
 * Turns the bytes a program wrote to a terminal back into values that can be compared. One part
 * walks the whole stream and names the first broken escape sequence or unrestored state. Others
 * cut out control strings and decode sixel, kitty, base64 and block-character output. The
 * functions keep no state between calls, and malformed input is mostly reported through an empty
 * optional or an error text in the result. An image or screen with an error set may be partly
 * filled, so the error has to be looked at first.
 */
#include "terminal_read.h"

#include <iconv.h>

#include <charconv>
#include <map>

namespace crt16::testing {
namespace {

// Reads a decimal number at text[at], moving at past it; 0 when none.
int number(std::string_view text, std::size_t& at) {
  // from_chars leaves value alone when it finds no digits or the number overflows, so both give 0
  // with at unmoved. Callers can't tell a missing number from a written 0 except by at.
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  if (ec == std::errc()) at = static_cast<std::size_t>(end - text.data());
  return value;
}

// Numbers separated by ';' at text[at].
std::vector<int> numbers(std::string_view text, std::size_t& at) {
  // The result is never empty: a missing number counts as 0, so "1;;3" gives 1, 0, 3 and no digits
  // at all give a single 0. Callers rely on this when they read p[0] unchecked.
  std::vector<int> values;
  for (;;) {
    values.push_back(number(text, at));
    if (at < text.size() && text[at] == ';') {
      ++at;
      continue;
    }
    return values;
  }
}

}  // namespace

// The pieces keep their introducer and terminator and are views into output, so output must
// outlive them.
std::vector<std::string_view> control_strings(std::string_view output, std::string_view intro) {
  std::vector<std::string_view> found;
  std::size_t at = 0;
  while ((at = output.find(intro, at)) != std::string_view::npos) {
    std::size_t end = output.find("\x1b\\", at + intro.size());
    std::size_t length = 2;
    if (intro == "\x1b]") {
      const std::size_t bel = output.find('\a', at + intro.size());
      if (bel < end) {
        end = bel;
        length = 1;
      }
    }
    // An unterminated string is dropped and ends the search; what was found before it is still
    // returned.
    if (end == std::string_view::npos) break;
    found.push_back(output.substr(at, end + length - at));
    at = end + length;
  }
  return found;
}

namespace {

// Up to 16 bytes of output from at, with ESC and other controls written as
// \xNN, for a fault's description.
std::string shown_from(std::string_view output, std::size_t at) {
  std::string shown;
  for (const char c : output.substr(at, 16)) {
    // Through unsigned char, since a plain char may be signed and would make bytes from 0x80 up
    // negative, which breaks the table index below. ESC, 0x1b, splits into 1 and 11 and is written
    // \x1b.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f) {
      constexpr std::string_view kHex = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

// at must not lie past the end of output, or substr in shown_from throws.
std::string fault_at(std::string_view output, std::size_t at, std::string_view what) {
  return std::string(what) + " at byte " + std::to_string(at) + ": " + shown_from(output, at);
}

}  // namespace

// Returns an empty string when nothing is wrong. Syntax faults are reported where they occur; the
// alternate screen, cursor and colours are judged only by their state after the last byte, so they
// may change freely in between.
std::string sequence_faults(std::string_view output) {
  constexpr char kEsc = '\x1b';
  bool alternate = false;
  bool cursor_hidden = false;
  bool colours_reset = true;
  std::size_t i = 0;
  while (i < output.size()) {
    if (output[i] != kEsc) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    if (i + 1 >= output.size()) return fault_at(output, begin, "an ESC at the end");
    const auto next = static_cast<unsigned char>(output[i + 1]);
    if (next == '[') {
      // Parameter and intermediate bytes run from 0x20 to 0x3f, and one final byte from 0x40 to
      // 0x7e must follow.
      std::size_t j = i + 2;
      while (j < output.size() && static_cast<unsigned char>(output[j]) >= 0x20 &&
             static_cast<unsigned char>(output[j]) <= 0x3f)
        ++j;
      if (j >= output.size() || static_cast<unsigned char>(output[j]) < 0x40 ||
          static_cast<unsigned char>(output[j]) > 0x7e)
        return fault_at(output, begin, "a control sequence cut short");
      const std::string_view parameters = output.substr(i + 2, j - i - 2);
      const char final = output[j];
      // Only an empty parameter list or a lone 0 counts as a reset. Any other SGR, even "0;1",
      // marks the colours as changed until the next plain reset.
      if (final == 'm') colours_reset = parameters.empty() || parameters == "0";
      if ((final == 'h' || final == 'l') && parameters.starts_with('?')) {
        // Starts after the '?'. One sequence may set several modes: "?1049;25h" enters the
        // alternate screen and shows the cursor.
        std::size_t at = 1;
        for (const int mode : numbers(parameters, at)) {
          if (mode == 1049) alternate = final == 'h';
          if (mode == 25) cursor_hidden = final == 'l';
        }
      }
      i = j + 1;
      continue;
    }
    if (next == ']' || next == 'P' || next == '_' || next == '^' || next == 'X') {
      std::size_t j = i + 2;
      for (;; ++j) {
        if (j >= output.size()) return fault_at(output, begin, "a string never ended");
        // BEL ends an OSC only; in the other string kinds it is passed over as content.
        if (next == ']' && output[j] == '\a') break;
        if (output[j] != kEsc) continue;
        // Steps onto the backslash, so that the scan resumes after the whole two-byte terminator.
        if (j + 1 < output.size() && output[j + 1] == '\\') {
          ++j;
          break;
        }
        return fault_at(output, begin, "a string cut short by an ESC");
      }
      i = j + 1;
      continue;
    }
    if (next == '\\') return fault_at(output, begin, "a string terminator outside a string");
    // The remaining escapes have optional intermediates from 0x20 to 0x2f and then a final byte.
    // In ESC ( B the loop passes '(' and B is the final, so three bytes are consumed.
    std::size_t j = i + 1;
    while (j < output.size() && static_cast<unsigned char>(output[j]) >= 0x20 &&
           static_cast<unsigned char>(output[j]) <= 0x2f)
      ++j;
    if (j >= output.size() || static_cast<unsigned char>(output[j]) < 0x30 ||
        static_cast<unsigned char>(output[j]) > 0x7e)
      return fault_at(output, begin, "an escape sequence cut short");
    i = j + 1;
  }
  if (alternate) return "the alternate screen still entered at the end";
  if (cursor_hidden) return "the cursor still hidden at the end";
  if (!colours_reset) return "colours not reset at the end";
  return {};
}

// Strict decoding: line breaks, foreign characters and a length that is not a multiple of 4 give
// nullopt. Empty text gives an empty vector, which is a success.
std::optional<std::vector<std::uint8_t>> unbase64(std::string_view text) {
  static const std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    unsigned v = 0;
    int pad = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      v <<= 6;
      // Padding is accepted only in the last two places of the last group. "TWE=" gathers 0x4D6100
      // with pad 1, so the bytes 0x4D and 0x61 are written and the third is left out.
      if (c == '=' && i + 4 == text.size() && j >= 2) {
        ++pad;
        continue;
      }
      // A digit after padding, as in "TQ=A", is refused.
      if (pad > 0) return std::nullopt;
      const std::size_t d = kDigits.find(c);
      if (d == std::string_view::npos) return std::nullopt;
      v |= static_cast<unsigned>(d);
    }
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

// Takes one whole DCS string with its introducer and terminator, the form control_strings returns.
SixelImage decode_sixel(std::string_view dcs) {
  SixelImage image;
  if (!dcs.starts_with("\x1bP") || !dcs.ends_with("\x1b\\")) {
    image.error = "not a DCS string";
    return image;
  }
  std::string_view body = dcs.substr(2, dcs.size() - 4);
  std::size_t at = 0;
  image.parameters = numbers(body, at);
  if (at >= body.size() || body[at] != 'q') {
    image.error = "no q after the parameters";
    return image;
  }
  ++at;
  if (at >= body.size() || body[at] != '"') {
    image.error = "no raster attributes";
    return image;
  }
  ++at;
  const std::vector<int> raster = numbers(body, at);
  if (raster.size() != 4 || raster[0] != 1 || raster[1] != 1) {
    image.error = "raster attributes are not 1;1;width;height";
    return image;
  }
  image.width = raster[2];
  image.height = raster[3];
  // -1 marks a pixel no sixel has painted, which keeps it apart from colour register 0.
  image.pixels.assign(
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), -1);
  int colour = 0;
  int x = 0;
  int band = 0;
  while (at < body.size()) {
    const char c = body[at++];
    if (c == '#') {
      // One number selects a register; five define it as RGB and select it as well. The components
      // are stored as written, without scaling. The range check comes first because the number is
      // used as an index.
      const std::vector<int> p = numbers(body, at);
      if (p[0] < 0 || p[0] > 255) {
        image.error = "colour register out of range";
        return image;
      }
      colour = p[0];
      if (p.size() == 5) {
        if (p[1] != 2) {
          image.error = "colour not given as RGB";
          return image;
        }
        image.registers[static_cast<std::size_t>(colour)] = {p[2], p[3], p[4]};
        image.defined[static_cast<std::size_t>(colour)] = true;
      } else if (p.size() != 1) {
        image.error = "bad colour introducer";
        return image;
      }
    } else if (c == '$') {
      // Back to the left edge of the same band, so another colour can be laid over it; '-' moves
      // on to the next six rows.
      x = 0;
    } else if (c == '-') {
      x = 0;
      ++band;
    } else if (c == '!' || (c >= '?' && c <= '~')) {
      int count = 1;
      char sixel = c;
      if (c == '!') {
        count = number(body, at);
        if (at >= body.size()) break;
        sixel = body[at++];
      }
      // The low bit is the top row of the band. 'A' minus '?' is 2, so in band 2 it paints only y
      // = 2 * 6 + 1 = 13.
      const int bits = sixel - '?';
      for (int i = 0; i < count; ++i, ++x) {
        for (int r = 0; r < 6; ++r) {
          // A clear bit leaves the pixel as it was and is not checked against the raster. This
          // lets colours share a band and lets the last band reach below a height that is not a
          // multiple of 6.
          if ((bits & (1 << r)) == 0) continue;
          const int y = band * 6 + r;
          if (x >= image.width || y >= image.height) {
            image.error = "pixel outside the raster";
            return image;
          }
          image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                       static_cast<std::size_t>(x)] = colour;
        }
      }
    } else {
      image.error = std::string("unexpected byte ") + c;
      return image;
    }
  }
  return image;
}

// Joins the chunks of the first transmission and stops at its last chunk. The payload stays
// encoded as it was sent; the size of each chunk is kept beside it.
KittyImage read_kitty(std::string_view output) {
  KittyImage image;
  bool started = false;
  for (const std::string_view apc : control_strings(output, "\x1b_G")) {
    // Drops the three bytes of the introducer and the two of the terminator.
    const std::string_view inner = apc.substr(3, apc.size() - 5);
    const std::size_t semicolon = inner.find(';');
    const std::string_view control = inner.substr(0, semicolon);
    const std::string_view payload =
        semicolon == std::string_view::npos ? std::string_view() : inner.substr(semicolon + 1);
    // Commands before the transmission are skipped. Once it has started, later chunks are taken
    // without a=T.
    if (!started && control.find("a=T") == std::string_view::npos) continue;
    started = true;
    image.controls.emplace_back(control);
    image.payload_sizes.push_back(payload.size());
    image.payload += payload;
    if (control.find("m=1") == std::string_view::npos) return image;
  }
  image.error = started ? "the transmission does not end (no chunk without m=1)"
                        : "no kitty transmission (a=T)";
  return image;
}

// Plays the output onto a grid of cols by rows cells, beginning at the last full clear, with the
// cursor taken to be at the top left and the colours at their defaults.
TextScreen play_text(std::string_view output, int cols, int rows) {
  TextScreen screen;
  screen.cols = cols;
  screen.rows = rows;
  screen.cells.resize(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
  const std::size_t clear = output.rfind("\x1b[2J");
  if (clear == std::string_view::npos) {
    screen.error = "the screen is never cleared";
    return screen;
  }
  int col = 0;
  int row = 0;
  Colour fg;
  Colour bg;
  std::size_t at = clear + 4;
  while (at < output.size()) {
    const auto c = static_cast<unsigned char>(output[at]);
    if (c == 0x1b) {
      if (at + 1 >= output.size() || output[at + 1] != '[') {
        // Not a CSI: the end of the art (the restore sequences follow).
        if (output.substr(at, 2) == "\x1b\\") return screen;
        screen.error = "unexpected escape";
        return screen;
      }
      at += 2;
      if (at < output.size() && output[at] == '?') return screen;  // a mode: the art has ended
      const std::vector<int> p = numbers(output, at);
      if (at >= output.size()) break;
      const char final = output[at++];
      if (final == 'H') {
        // Positions count from 1 in the sequence and from 0 here: "3;5H" gives row 2, column 4.
        row = p[0] - 1;
        col = p.size() > 1 ? p[1] - 1 : 0;
      } else if (final == 'm') {
        // A colour takes several numbers, so i is moved over them. In "38;5;4;48;2;0;0;170" the
        // first colour uses indexes 0 to 2 and the second 3 to 7.
        for (std::size_t i = 0; i < p.size(); ++i) {
          if (p[i] == 0) {
            fg = bg = Colour{};
          } else if ((p[i] == 38 || p[i] == 48) && i + 1 < p.size()) {
            Colour& target = p[i] == 38 ? fg : bg;
            target = Colour{};
            target.set = true;
            if (p[i + 1] == 5 && i + 2 < p.size()) {
              target.indexed = true;
              target.index = p[i + 2];
              i += 2;
            } else if (p[i + 1] == 2 && i + 4 < p.size()) {
              target.rgb = {static_cast<std::uint8_t>(p[i + 2]),
                            static_cast<std::uint8_t>(p[i + 3]),
                            static_cast<std::uint8_t>(p[i + 4])};
              i += 4;
            } else {
              screen.error = "bad colour";
              return screen;
            }
          } else {
            screen.error = "unexpected SGR " + std::to_string(p[i]);
            return screen;
          }
        }
      } else {
        screen.error = std::string("unexpected CSI final ") + final;
        return screen;
      }
      continue;
    }
    // The lead byte gives the length of the UTF-8 character, which is put into one cell and moves
    // the cursor one column.
    std::size_t length = 1;
    if (c >= 0xf0)
      length = 4;
    else if (c >= 0xe0)
      length = 3;
    else if (c >= 0xc0)
      length = 2;
    // There is no wrapping: after the last column col equals cols, which is fine as long as a
    // cursor move comes before the next character.
    if (col < 0 || col >= cols || row < 0 || row >= rows) {
      screen.error = "a character outside the terminal";
      return screen;
    }
    Cell& cell = screen.cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) +
                              static_cast<std::size_t>(col)];
    cell.glyph = std::string(output.substr(at, length));
    cell.fg = fg;
    cell.bg = bg;
    cell.written = true;
    ++col;
    at += length;
  }
  return screen;
}

// Gives nullopt when iconv does not know the charset or cannot convert the bytes.
std::optional<std::string> to_utf8(std::string_view bytes, const char* charset) {
  iconv_t cd = iconv_open("UTF-8", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in(bytes);
  // Sized generously because iconv is called just once, and running out of room would count as
  // failure.
  std::string out(in.size() * 4 + 16, '\0');
  char* in_at = in.data();
  std::size_t in_left = in.size();
  char* out_at = out.data();
  std::size_t out_left = out.size();
  const bool ok = iconv(cd, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  // out_left is the unused room, so this cuts the padding off.
  out.resize(out.size() - out_left);
  return out;
}

// Each quarter of the cell is one bit: upper left 1, upper right 2, lower left 4, lower right 8.
// U+259A fills upper left and lower right, so it gives 1 + 8 = 9. A glyph outside the table gives
// nullopt, while a space is a valid 0.
std::optional<unsigned> block_mask(std::string_view glyph) {
  static const std::map<std::string_view, unsigned> kBlocks = {
      {" ", 0},       {"\u2598", 1},  {"\u259D", 2},  {"\u2580", 3},
      {"\u2596", 4},  {"\u258C", 5},  {"\u259E", 6},  {"\u259B", 7},
      {"\u2597", 8},  {"\u259A", 9},  {"\u2590", 10}, {"\u259C", 11},
      {"\u2584", 12}, {"\u2599", 13}, {"\u259F", 14}, {"\u2588", 15},
  };
  const auto found = kBlocks.find(glyph);
  if (found == kBlocks.end()) return std::nullopt;
  return found->second;
}

}  // namespace crt16::testing
