// The pictures for terminals that show pixels: kitty graphics and iTerm2
// inline images carrying a PNG, and sixel.
//
// The sixel encoder is our own: chafa's sixel output goes through its
// resampler and its colour quantiser, and at any size but the screen's own
// the colours drifted (the yellow came out #9C9C73).  A 16-colour picture
// needs no quantising: each palette colour is one sixel colour register.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "displays/core/words.h"
#include "displays/png/png_encode.h"
#include "displays/terminal/terminal_encode.h"

namespace crt16::terminal {
namespace {

void append_number(std::string& out, int value) {
  std::array<char, 12> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  static_cast<void>(error);
  out.append(digits.data(), end);
}

// One row of six-pixel columns in one colour, with runs of four or more as
// "!count char"; trailing empty columns are left out.
void append_sixel_row(std::string& out, const std::uint8_t* bits, int width) {
  int last = width;
  while (last >= 8 && word_at(bits + last - 8) == 0) last -= 8;
  while (last > 0 && bits[last - 1] == 0) --last;
  // At most a byte a column, written into place and trimmed after.
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(last));
  char* at = out.data() + start;
  for (int x = 0; x < last;) {
    int run = 1;
    // Most runs are long: eight columns compared at once.
    const std::uint64_t same = eight_of(bits[x]);
    while (x + run + 8 <= last && word_at(bits + x + run) == same) run += 8;
    while (x + run < last && bits[x + run] == bits[x]) ++run;
    const char sixel = static_cast<char>('?' + bits[x]);
    if (run >= 4) {
      // "!" and the count are never longer than the run they stand for.
      *at++ = '!';
      const auto [end, error] = std::to_chars(at, out.data() + out.size(), run);
      static_cast<void>(error);
      at = end;
      *at++ = sixel;
    } else {
      for (int i = 0; i < run; ++i) *at++ = sixel;
    }
    x += run;
  }
  out.resize(static_cast<std::size_t>(at - out.data()));
}

}  // namespace

std::vector<std::uint8_t> encode_picture_png(const Picture& picture) {
  return encode_indexed_png(picture.pixels.data(), picture.width, picture.height, picture.palette,
                            PngEffort::kQuick);
}

void append_base64(std::string& out, std::span<const std::uint8_t> bytes) {
  static constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Written into place: four digits for every three bytes begun.
  const std::size_t start = out.size();
  out.resize(start + (bytes.size() + 2) / 3 * 4, '=');
  char* at = out.data() + start;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8) | bytes[i + 2];
    *at++ = kDigits[(v >> 18) & 63];
    *at++ = kDigits[(v >> 12) & 63];
    *at++ = kDigits[(v >> 6) & 63];
    *at++ = kDigits[v & 63];
  }
  if (const std::size_t left = bytes.size() - i; left > 0) {
    const unsigned v = (unsigned{bytes[i]} << 16) | (left == 2 ? unsigned{bytes[i + 1]} << 8 : 0U);
    *at++ = kDigits[(v >> 18) & 63];
    *at++ = kDigits[(v >> 12) & 63];
    if (left == 2) *at = kDigits[(v >> 6) & 63];
  }
}

void append_kitty_image(std::string& out, std::span<const std::uint8_t> png) {
  // The protocol's limit for one chunk of a direct transmission, in base64
  // digits, and the bytes they stand for: each chunk's digits are those of
  // its own bytes, as only the last has padding.
  constexpr std::size_t kChunk = 4096;
  constexpr std::size_t kChunkBytes = kChunk / 4 * 3;
  const std::size_t digits = (png.size() + 2) / 3 * 4;
  out.reserve(out.size() + digits + (digits / kChunk + 1) * 16 + 48);
  std::size_t at = 0;
  do {
    const std::size_t length = std::min(kChunkBytes, png.size() - at);
    const bool last = at + length == png.size();
    out += "\x1b_G";
    if (at == 0) out += "a=T,f=100,t=d,i=1,q=2,C=1,";
    out += last ? "m=0;" : "m=1;";
    append_base64(out, png.subspan(at, length));
    out += "\x1b\\";
    at += length;
  } while (at < png.size());
}

std::string kitty_delete_all() { return "\x1b_Ga=d,d=A,q=2\x1b\\"; }

std::string iterm2_image(std::span<const std::uint8_t> png, int width, int height) {
  std::string out = "\x1b]1337;File=inline=1;size=" + std::to_string(png.size()) +
                    ";width=" + std::to_string(width) + "px;height=" + std::to_string(height) +
                    "px;preserveAspectRatio=0:";
  append_base64(out, png);
  out += '\a';
  return out;
}

void append_sixel_image(std::string& out, const PixelView& picture) {
  const int width = picture.width;
  const int height = picture.height;
  const std::uint8_t* pixels = picture.pixels;
  out.reserve(out.size() +
              static_cast<std::size_t>(std::max(width, 0)) *
                  static_cast<std::size_t>(std::max(height, 0)) / 8 +
              512);
  // P2=1: pixels no colour is given for stay as they are.  Raster
  // attributes: aspect 1:1, the exact size.
  out += "\x1bP0;1;0q\"1;1;";
  append_number(out, width);
  out += ';';
  append_number(out, height);
  for (int c = 0; c < kColours; ++c) {
    const Rgb& rgb = (*picture.palette)[static_cast<std::size_t>(c)];
    const auto percent = [](std::uint8_t v) { return (v * 100 + 127) / 255; };
    out += '#';
    append_number(out, c);
    out += ";2;";
    append_number(out, percent(rgb.r));
    out += ';';
    append_number(out, percent(rgb.g));
    out += ';';
    append_number(out, percent(rgb.b));
  }

  // bits[c * width + x]: the six-pixel column x of the band in colour c.
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(kColours) * w);
  // Most of a band is eight-pixel stretches of one colour down all its
  // rows, and most of the rest rows of eight pixels of one colour (an axis,
  // the background beside a curve): those are taken a word at a time.
  const bool empty = width <= 0 || height <= 0;
  const std::uint8_t first_colour = empty ? 0 : pixels[0] & 0x0f;
  const std::uint64_t plain = eight_of(first_colour);
  // Where the band before this one begins in out (after its '-'), and its
  // length.
  std::size_t band_at = 0;
  std::size_t band_length = 0;
  for (int top = 0; top < height; top += 6) {
    const int rows = std::min(6, height - top);
    // A band whose six rows are those of the band before it (below a plot,
    // most are) is written as that one was: its bytes are copied.
    if (top >= 6 && rows == 6 &&
        std::memcmp(pixels + static_cast<std::size_t>(top) * w,
                    pixels + static_cast<std::size_t>(top - 6) * w, 6 * w) == 0) {
      out += '-';
      out.reserve(out.size() + band_length);
      out.append(out.data() + band_at, band_length);
      band_at = out.size() - band_length;
      continue;
    }
    unsigned used = 0;  // a bit a colour
    const auto all_rows = static_cast<std::uint8_t>((1U << rows) - 1);
    // Rows past the picture's last (in its last band) read its first row
    // again, so that six rows are always read at once; only the band's own
    // are drawn.
    std::array<const std::uint8_t*, 6> row{};
    for (int r = 0; r < 6; ++r)
      row[static_cast<std::size_t>(r)] =
          pixels + static_cast<std::size_t>(top + (r < rows ? r : 0)) * w;
    const std::uint64_t plain_column = eight_of(all_rows);
    std::uint8_t* plain_bits = bits.data() + first_colour * w;
    std::size_t x = 0;
    for (; x + 8 <= w; x += 8) {
      // Written out: the six loads and their test are most of the work.
      const std::array<std::uint64_t, 6> words = {word_at(row[0] + x), word_at(row[1] + x),
                                                  word_at(row[2] + x), word_at(row[3] + x),
                                                  word_at(row[4] + x), word_at(row[5] + x)};
      const std::uint64_t differs = (words[0] ^ plain) | (words[1] ^ plain) | (words[2] ^ plain) |
                                    (words[3] ^ plain) | (words[4] ^ plain) | (words[5] ^ plain);
      if (differs == 0) {
        used |= 1U << first_colour;
        std::memcpy(plain_bits + x, &plain_column, sizeof plain_column);
        continue;
      }
      for (std::size_t r = 0; r < static_cast<std::size_t>(rows); ++r) {
        const std::uint8_t* p = row[r] + x;
        const auto bit = static_cast<std::uint8_t>(1U << r);
        if (words[r] == eight_of(p[0])) {
          const unsigned c = p[0] & 0x0fU;
          used |= 1U << c;
          std::uint8_t* to = bits.data() + c * w + x;
          const std::uint64_t with_row = word_at(to) | eight_of(bit);
          std::memcpy(to, &with_row, sizeof with_row);
          continue;
        }
        for (std::size_t i = 0; i < 8; ++i) {
          const unsigned c = p[i] & 0x0fU;
          used |= 1U << c;
          bits[c * w + x + i] |= bit;
        }
      }
    }
    for (; x < w; ++x) {
      for (std::size_t r = 0; r < static_cast<std::size_t>(rows); ++r) {
        const unsigned c = row[r][x] & 0x0fU;
        used |= 1U << c;
        bits[c * w + x] |= static_cast<std::uint8_t>(1U << r);
      }
    }
    if (top > 0) out += '-';
    band_at = out.size();
    bool first = true;
    for (int c = 0; c < kColours; ++c) {
      if ((used & (1U << c)) == 0) continue;
      if (!first) out += '$';
      first = false;
      out += '#';
      append_number(out, c);
      std::uint8_t* colour_bits = bits.data() + static_cast<std::size_t>(c) * w;
      append_sixel_row(out, colour_bits, width);
      std::fill(colour_bits, colour_bits + w, std::uint8_t{0});
    }
    band_length = out.size() - band_at;
  }
  out += "\x1b\\";
}

}  // namespace crt16::terminal
