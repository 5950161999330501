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

std::uint64_t word_at(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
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
    const std::uint64_t same = bits[x] * std::uint64_t{0x0101010101010101};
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

std::string base64(std::span<const std::uint8_t> bytes) {
  static constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (const std::size_t left = bytes.size() - i; left > 0) {
    const unsigned v = (unsigned{bytes[i]} << 16) | (left == 2 ? unsigned{bytes[i + 1]} << 8 : 0U);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += left == 2 ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string kitty_image(std::span<const std::uint8_t> png) {
  // The protocol's limit for one chunk of a direct transmission.
  constexpr std::size_t kChunk = 4096;
  const std::string data = base64(png);
  std::string out;
  out.reserve(data.size() + (data.size() / kChunk + 1) * 16 + 48);
  std::size_t at = 0;
  do {
    const std::size_t length = std::min(kChunk, data.size() - at);
    const bool last = at + length == data.size();
    out += "\x1b_G";
    if (at == 0) out += "a=T,f=100,t=d,i=1,q=2,C=1,";
    out += last ? "m=0;" : "m=1;";
    out.append(data, at, length);
    out += "\x1b\\";
    at += length;
  } while (at < data.size());
  return out;
}

std::string kitty_delete_all() { return "\x1b_Ga=d,d=A,q=2\x1b\\"; }

std::string iterm2_image(std::span<const std::uint8_t> png, int width, int height) {
  std::string out = "\x1b]1337;File=inline=1;size=" + std::to_string(png.size()) +
                    ";width=" + std::to_string(width) + "px;height=" + std::to_string(height) +
                    "px;preserveAspectRatio=0:";
  out += base64(png);
  out += '\a';
  return out;
}

std::string sixel_image(const Picture& picture) {
  const int width = picture.width;
  const int height = picture.height;
  std::string out;
  out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) / 8 + 512);
  // P2=1: pixels no colour is given for stay as they are.  Raster
  // attributes: aspect 1:1, the exact size.
  out += "\x1bP0;1;0q\"1;1;";
  append_number(out, width);
  out += ';';
  append_number(out, height);
  for (int c = 0; c < kColours; ++c) {
    const Rgb& rgb = picture.palette[static_cast<std::size_t>(c)];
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
  const auto w = static_cast<std::size_t>(width);
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(kColours) * w);
  // Most of a band is eight-pixel stretches of one colour down all its
  // rows: those are found a word a row at a time.
  const std::uint8_t first_colour = picture.pixels.empty() ? 0 : picture.pixels[0] & 0x0f;
  const std::uint64_t plain = first_colour * std::uint64_t{0x0101010101010101};
  for (int top = 0; top < height; top += 6) {
    std::array<bool, kColours> used{};
    const int rows = std::min(6, height - top);
    const auto all_rows = static_cast<std::uint8_t>((1U << rows) - 1);
    std::array<const std::uint8_t*, 6> row{};
    for (int r = 0; r < rows; ++r)
      row[static_cast<std::size_t>(r)] =
          picture.pixels.data() + static_cast<std::size_t>(top + r) * w;
    std::uint8_t* plain_bits = bits.data() + first_colour * w;
    for (std::size_t x = 0; x < w; x += 8) {
      bool one_colour = x + 8 <= w;
      for (int r = 0; r < rows && one_colour; ++r) {
        std::uint64_t word = 0;
        std::memcpy(&word, row[static_cast<std::size_t>(r)] + x, sizeof word);
        one_colour = word == plain;
      }
      if (one_colour) {
        used[first_colour] = true;
        std::memset(plain_bits + x, all_rows, 8);
        continue;
      }
      for (std::size_t column = x; column < std::min(x + 8, w); ++column) {
        for (int r = 0; r < rows; ++r) {
          const std::size_t c = row[static_cast<std::size_t>(r)][column] & 0x0f;
          used[c] = true;
          bits[c * w + column] |= static_cast<std::uint8_t>(1U << r);
        }
      }
    }
    if (top > 0) out += '-';
    bool first = true;
    for (std::size_t c = 0; c < used.size(); ++c) {
      if (!used[c]) continue;
      if (!first) out += '$';
      first = false;
      out += '#';
      append_number(out, static_cast<int>(c));
      std::uint8_t* colour_bits = bits.data() + c * static_cast<std::size_t>(width);
      append_sixel_row(out, colour_bits, width);
      std::fill(colour_bits, colour_bits + width, std::uint8_t{0});
    }
  }
  out += "\x1b\\";
  return out;
}

}  // namespace crt16::terminal
