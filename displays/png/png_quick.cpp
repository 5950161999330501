// The quick PNG (PngEffort::kQuick) written here, without libpng or zlib:
// 4-bit indices, no filter, and one deflate block of the fixed Huffman
// codes whose only matches are runs (distance 1).  A 16-colour screen is
// mostly long runs, so this is nearly as small as zlib's run-length
// strategy, and a program that draws in a terminal loads neither library.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "displays/png/png_quick.h"

namespace crt16 {
namespace {

// PNG's CRC-32 (ISO 3309), a table made at compile time.
constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? 0xedb88320U ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
  std::uint32_t c = 0xffffffffU;
  for (const std::uint8_t b : bytes) c = kCrcTable[(c ^ b) & 0xffU] ^ (c >> 8);
  return c ^ 0xffffffffU;
}

std::uint32_t adler32_of(std::span<const std::uint8_t> bytes) {
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // 5552 bytes is the most that cannot overflow 32 bits between the
    // reductions.
    const std::size_t end = std::min(bytes.size(), i + 5552);
    for (; i < end; ++i) {
      a += bytes[i];
      b += a;
    }
    a %= 65521U;
    b %= 65521U;
  }
  return b << 16 | a;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void chunk(std::vector<std::uint8_t>& out, const char (&type)[5],
           std::span<const std::uint8_t> data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, crc32_of(std::span(out).subspan(start)));
}

// Bits into bytes, least significant first, as deflate packs them.
class Bits {
 public:
  explicit Bits(std::vector<std::uint8_t>& out) : out_(out) {}
  void put(std::uint32_t value, int count) {
    buffer_ |= static_cast<std::uint64_t>(value) << filled_;
    filled_ += count;
    while (filled_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(buffer_));
      buffer_ >>= 8;
      filled_ -= 8;
    }
  }
  // A Huffman code, which deflate packs from its most significant bit.
  void code(std::uint32_t value, int count) {
    std::uint32_t reversed = 0;
    for (int i = 0; i < count; ++i) reversed |= ((value >> i) & 1U) << (count - 1 - i);
    put(reversed, count);
  }
  void flush() {
    if (filled_ > 0) out_.push_back(static_cast<std::uint8_t>(buffer_));
    buffer_ = 0;
    filled_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t buffer_ = 0;
  int filled_ = 0;
};

// The fixed literal/length code of symbol s (0..287).
void fixed_code(Bits& bits, unsigned s) {
  if (s < 144) {
    bits.code(0x30 + s, 8);
  } else if (s < 256) {
    bits.code(0x190 + s - 144, 9);
  } else if (s < 280) {
    bits.code(s - 256, 7);
  } else {
    bits.code(0xc0 + s - 280, 8);
  }
}

// A match of length 3..258 at distance 1.
void run_match(Bits& bits, unsigned length) {
  static constexpr std::array<unsigned, 29> kBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                     15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                     67, 83, 99, 115, 131, 163, 195, 227, 258};
  static constexpr std::array<int, 29> kExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  std::size_t i = kBase.size() - 1;
  while (kBase[i] > length) --i;
  fixed_code(bits, 257 + static_cast<unsigned>(i));
  bits.put(length - kBase[i], kExtra[i]);
  bits.code(0, 5);  // distance code 0: distance 1
}

// A zlib stream of data: one final block of fixed codes.
void deflate_runs(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data) {
  out.push_back(0x78);  // deflate, 32 KiB window
  out.push_back(0x01);  // no dictionary, the check bits
  Bits bits(out);
  bits.put(1, 1);  // the last block
  bits.put(1, 2);  // fixed codes
  std::size_t i = 0;
  while (i < data.size()) {
    fixed_code(bits, data[i]);
    std::size_t run = 0;
    while (i + 1 + run < data.size() && data[i + 1 + run] == data[i]) ++run;
    i += 1 + run;
    while (run >= 3) {
      const auto length = static_cast<unsigned>(std::min<std::size_t>(run, 258));
      run_match(bits, length);
      run -= length;
    }
    // A remainder of one or two: literals.
    for (; run > 0; --run) fixed_code(bits, data[i - run]);
  }
  fixed_code(bits, 256);  // end of block
  bits.flush();
  put32(out, adler32_of(data));
}

}  // namespace

std::vector<std::uint8_t> encode_quick_png(const std::uint8_t* pixels, int width, int height,
                                           const Palette& palette) noexcept {
  std::vector<std::uint8_t> out;
  if (width <= 0 || height <= 0) return out;
  try {
    const auto w = static_cast<std::size_t>(width);
    const std::size_t row_bytes = (w + 1) / 2;
    // Each row: filter 0 (none), then two pixels a byte, the left one high.
    std::vector<std::uint8_t> raw;
    raw.reserve((row_bytes + 1) * static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
      const std::uint8_t* row = pixels + y * w;
      raw.push_back(0);
      for (std::size_t x = 0; x + 1 < w; x += 2)
        raw.push_back(static_cast<std::uint8_t>((row[x] & 0x0fU) << 4 | (row[x + 1] & 0x0fU)));
      if (w % 2 != 0) raw.push_back(static_cast<std::uint8_t>((row[w - 1] & 0x0fU) << 4));
    }
    std::vector<std::uint8_t> idat;
    idat.reserve(raw.size() / 8 + 64);
    deflate_runs(idat, raw);

    static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P',  'N',  'G',
                                                               '\r', '\n', 0x1a, '\n'};
    out.reserve(idat.size() + 128);
    out.insert(out.end(), kSignature.begin(), kSignature.end());
    std::vector<std::uint8_t> ihdr;
    put32(ihdr, static_cast<std::uint32_t>(width));
    put32(ihdr, static_cast<std::uint32_t>(height));
    ihdr.insert(ihdr.end(), {4, 3, 0, 0, 0});  // 4 bits, palette, deflate, no filter, no interlace
    chunk(out, "IHDR", ihdr);
    std::vector<std::uint8_t> plte;
    for (const Rgb& c : palette) plte.insert(plte.end(), {c.r, c.g, c.b});
    chunk(out, "PLTE", plte);
    chunk(out, "IDAT", idat);
    chunk(out, "IEND", {});
  } catch (const std::bad_alloc&) {
    out.clear();
  }
  return out;
}

}  // namespace crt16
