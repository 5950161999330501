// The quick PNG (PngEffort::kQuick) written here, without libpng or zlib:
// 4-bit indices, no filter, and one deflate block of the fixed Huffman
// codes whose only matches are runs (distance 1).  A 16-colour screen is
// mostly long runs, so this is nearly as small as zlib's run-length
// strategy, and a program that draws in a terminal loads neither library.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "displays/png/png_quick.h"

#include "displays/core/crc32.h"
#include "displays/core/words.h"

namespace crt16 {
namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// A chunk is begun with its length left open and its type, its data
// appended, and ended with the length filled in and the CRC of its type
// and data.  begin_chunk gives where the chunk starts.
std::size_t begin_chunk(std::vector<std::uint8_t>& out, const char (&type)[5]) {
  const std::size_t start = out.size();
  put32(out, 0);
  out.insert(out.end(), type, type + 4);
  return start;
}

void end_chunk(std::vector<std::uint8_t>& out, std::size_t start) {
  const auto length = static_cast<std::uint32_t>(out.size() - start - 8);
  for (int i = 0; i < 4; ++i)
    out[start + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  put32(out, crc32_of(std::span(out).subspan(start + 4)));
}

// Where the run of pixels of colour c that goes on at least up to x ends
// in a row of w: 32 pixels compared at a time, then 8, and the first that
// differs found from the bits of their difference.
std::size_t run_end(const std::uint8_t* row, std::size_t x, std::size_t w, std::uint8_t c) {
  const std::uint64_t same = eight_of(c);
  while (x + 32 <= w && ((word_at(row + x) ^ same) | (word_at(row + x + 8) ^ same) |
                         (word_at(row + x + 16) ^ same) | (word_at(row + x + 24) ^ same)) == 0)
    x += 32;
  for (; x + 8 <= w; x += 8) {
    if (const std::uint64_t differs = word_at(row + x) ^ same; differs != 0)
      return x + static_cast<std::size_t>(std::countr_zero(differs)) / 8;
  }
  while (x < w && row[x] == c) ++x;
  return x;
}

// Bits into bytes at the end of a vector, least significant first, as
// deflate packs them.  The vector is made longer ahead (room), so that a
// bit string is put without a test of its size; it is cut to the bytes
// written by flush.
class Bits {
 public:
  explicit Bits(std::vector<std::uint8_t>& out) : out_(out), used_(out.size()) {}
  // Room for at least bytes more, four more than that.  Grown a page at a
  // time past what is asked: fresh memory is only written where it is used.
  void room(std::size_t bytes) {
    const std::size_t need = used_ + bytes + 4;
    if (need > out_.size()) out_.resize(need + 4096);
  }
  // count is at most 24, and room was made for it; whole bytes go out four
  // at a time.
  void put(std::uint32_t value, int count) {
    buffer_ |= static_cast<std::uint64_t>(value) << filled_;
    filled_ += count;
    if (filled_ < 32) return;
    const std::array<std::uint8_t, 4> bytes = {
        static_cast<std::uint8_t>(buffer_), static_cast<std::uint8_t>(buffer_ >> 8),
        static_cast<std::uint8_t>(buffer_ >> 16), static_cast<std::uint8_t>(buffer_ >> 24)};
    std::memcpy(out_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    buffer_ >>= 32;
    filled_ -= 32;
  }
  // The bits left, padded to a whole byte; the vector then ends there.
  void flush() {
    room(8);
    for (; filled_ > 0; filled_ -= 8) {
      out_[used_++] = static_cast<std::uint8_t>(buffer_);
      buffer_ >>= 8;
    }
    buffer_ = 0;
    filled_ = 0;
    out_.resize(used_);
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::size_t used_;
  std::uint64_t buffer_ = 0;
  int filled_ = 0;
};

// The fixed literal/length code of each symbol (0..287), its bits reversed
// as deflate packs a Huffman code (from its most significant bit), and its
// length.
struct Code {
  std::uint16_t bits = 0;
  std::uint8_t length = 0;
};

constexpr std::array<Code, 288> fixed_codes() {
  std::array<Code, 288> codes{};
  for (unsigned s = 0; s != codes.size(); ++s) {
    unsigned value = 0;
    int length = 0;
    if (s < 144) {
      value = 0x30 + s;
      length = 8;
    } else if (s < 256) {
      value = 0x190 + s - 144;
      length = 9;
    } else if (s < 280) {
      value = s - 256;
      length = 7;
    } else {
      value = 0xc0 + s - 280;
      length = 8;
    }
    unsigned reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((value >> i) & 1U) << (length - 1 - i);
    codes[s] = {static_cast<std::uint16_t>(reversed), static_cast<std::uint8_t>(length)};
  }
  return codes;
}

constexpr std::array<Code, 288> kFixedCodes = fixed_codes();

void fixed_code(Bits& bits, unsigned s) { bits.put(kFixedCodes[s].bits, kFixedCodes[s].length); }

// The whole of a match of each length 3..258 at distance 1, as one string
// of bits: the length's code, its extra bits, and the distance code 0
// (five zero bits).  At most 8 + 5 + 5 bits.
struct Match {
  std::uint32_t bits = 0;
  std::uint8_t length = 0;
};

constexpr std::array<Match, 259> matches() {
  constexpr std::array<unsigned, 29> kBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                              15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                              67, 83, 99, 115, 131, 163, 195, 227, 258};
  constexpr std::array<unsigned, 29> kExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  std::array<Match, 259> table{};
  for (unsigned length = 3; length != table.size(); ++length) {
    std::size_t i = kBase.size() - 1;
    while (kBase[i] > length) --i;
    const Code code = kFixedCodes[257 + i];
    table[length] = {code.bits | (length - kBase[i]) << code.length,
                     static_cast<std::uint8_t>(code.length + kExtra[i] + 5)};
  }
  return table;
}

constexpr std::array<Match, 259> kMatches = matches();

// A match of length 3..258 at distance 1.
void run_match(Bits& bits, unsigned length) {
  bits.put(kMatches[length].bits, kMatches[length].length);
}

constexpr std::uint64_t kAdler = 65521;

// A zlib stream of one final block of fixed codes, taken a run of bytes at
// a time: runs of the same value one after the other are one run, so the
// stream is the same however the data is cut.
class RunDeflater {
 public:
  explicit RunDeflater(std::vector<std::uint8_t>& out) : out_(out), bits_(init(out)) {
    bits_.room(1);
    bits_.put(1, 1);  // the last block
    bits_.put(1, 2);  // fixed codes
  }

  // n bytes of value v.
  void add_run(std::uint8_t v, std::size_t n) {
    if (run_ > 0 && v != value_) write_run();
    value_ = v;
    run_ += n;
  }

  // Ends the block and the stream.
  void finish() {
    if (run_ > 0) write_run();
    bits_.room(2);
    fixed_code(bits_, 256);  // end of block
    bits_.flush();
    put32(out_, static_cast<std::uint32_t>(b_ % kAdler << 16 | a_ % kAdler));
  }

 private:
  // The stream's header, before its bits.
  static std::vector<std::uint8_t>& init(std::vector<std::uint8_t>& out) {
    out.push_back(0x78);  // deflate, 32 KiB window
    out.push_back(0x01);  // no dictionary, the check bits
    return out;
  }

  // The pending run: a literal, then matches at distance 1 for the rest.
  void write_run() {
    const std::uint64_t n = run_;
    const std::uint8_t v = value_;
    // Adler-32 of the data, a run at a time: a run of n bytes of value v
    // adds n*v to the sum a, and n*a + v*n*(n+1)/2 to the sum of sums b.
    // The sums are taken modulo 65521 only when they grow large: below
    // 2^32 and 2^62, and with n below 2^20, the next run cannot overflow.
    if (n >= (std::uint64_t{1} << 20)) {
      b_ = (b_ + n % kAdler * a_ + v * (n * (n + 1) / 2 % kAdler)) % kAdler;
      a_ = (a_ + n % kAdler * v) % kAdler;
    } else {
      b_ += n * a_ + v * (n * (n + 1) / 2);
      a_ += n * v;
      if (a_ >= (std::uint64_t{1} << 32) || b_ >= (std::uint64_t{1} << 62)) {
        a_ %= kAdler;
        b_ %= kAdler;
      }
    }
    // At most 9 bits for a literal, 18 for a match, and two literals more.
    bits_.room(n / 258 * 3 + 8);
    fixed_code(bits_, v);
    std::size_t rest = n - 1;
    while (rest >= 3) {
      const auto length = static_cast<unsigned>(std::min<std::size_t>(rest, 258));
      run_match(bits_, length);
      rest -= length;
    }
    // A remainder of one or two: literals.
    for (; rest > 0; --rest) fixed_code(bits_, v);
    run_ = 0;
  }

  std::vector<std::uint8_t>& out_;
  Bits bits_;
  std::uint64_t a_ = 1;
  std::uint64_t b_ = 0;
  std::uint8_t value_ = 0;
  std::size_t run_ = 0;
};

}  // namespace

std::vector<std::uint8_t> encode_quick_png(const std::uint8_t* pixels, int width, int height,
                                           const Palette& palette) noexcept {
  std::vector<std::uint8_t> out;
  if (width <= 0 || height <= 0) return out;
  try {
    const auto w = static_cast<std::size_t>(width);
    const std::size_t row_bytes = (w + 1) / 2;
    static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P',  'N',  'G',
                                                               '\r', '\n', 0x1a, '\n'};
    // Most screens deflate to less than an eighth: memory reserved is not
    // touched until it is written.
    out.reserve(kSignature.size() + 128 + (row_bytes + 1) * static_cast<std::size_t>(height) / 8);
    out.insert(out.end(), kSignature.begin(), kSignature.end());
    std::size_t start = begin_chunk(out, "IHDR");
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height));
    out.insert(out.end(), {4, 3, 0, 0, 0});  // 4 bits, palette, deflate, no filter, no interlace
    end_chunk(out, start);
    start = begin_chunk(out, "PLTE");
    for (const Rgb& c : palette) out.insert(out.end(), {c.r, c.g, c.b});
    end_chunk(out, start);

    // The data a row at a time, straight into the deflater (and the
    // deflater straight into the chunk) as runs of bytes found in the
    // pixels themselves: no copy of the picture is made (a fresh one is
    // pages the kernel must clear), nor is it read twice.
    start = begin_chunk(out, "IDAT");
    RunDeflater deflater(out);
    // Each row: filter 0 (none), then two pixels a byte, the left one high.
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
      const std::uint8_t* row = pixels + y * w;
      deflater.add_run(0, 1);
      std::size_t x = 0;
      while (x + 1 < w) {
        const std::uint8_t c = row[x];
        if (row[x + 1] != c) {
          deflater.add_run(static_cast<std::uint8_t>((c & 0x0fU) << 4 | (row[x + 1] & 0x0fU)), 1);
          x += 2;
          continue;
        }
        // A run of pixels of one colour; its whole pairs are bytes of that
        // colour twice.
        const std::size_t end = run_end(row, x + 2, w, c);
        const std::size_t pairs = (end - x) / 2;
        deflater.add_run(static_cast<std::uint8_t>((c & 0x0fU) * 0x11U), pairs);
        x += 2 * pairs;
      }
      if (w % 2 != 0) deflater.add_run(static_cast<std::uint8_t>((row[w - 1] & 0x0fU) << 4), 1);
    }
    deflater.finish();
    end_chunk(out, start);
    end_chunk(out, begin_chunk(out, "IEND"));
  } catch (const std::bad_alloc&) {
    out.clear();
  }
  return out;
}

}  // namespace crt16
