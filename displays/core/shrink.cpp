// The shrink that keeps text and lines (shrink.h).  Most of a screen is
// background, so rows are read eight pixels a word and only the words with
// another colour are looked into; each target pixel collects the set of
// colours its screen pixels hold, and the order picks one.
#include "displays/core/shrink.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <optional>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "displays/core/fit.h"
#include "displays/core/words.h"

namespace crt16 {
namespace {

constexpr int kGlyph = 8;

using Counts = std::array<std::uint32_t, kColours>;

// The screen's rows, some of them replaced by copies with text taken out.
class Rows {
 public:
  explicit Rows(const Screen& screen) {
    copy_of_.fill(-1);
    for (std::size_t y = 0; y < rows_.size(); ++y) rows_[y] = screen.pixels + y * kScreenWidth;
  }
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;

  [[nodiscard]] const std::uint8_t* row(int y) const { return rows_[static_cast<std::size_t>(y)]; }

  // Room for a copy of every row the glyphs of runs may change, so that the
  // copies are not moved as they are made.
  void make_room(std::span<const TextRun> runs) {
    std::array<bool, kScreenHeight> text_row{};
    for (const TextRun& run : runs)
      for (int y = std::max(run.y, 0); y < std::min(run.y + kGlyph, kScreenHeight); ++y)
        text_row[static_cast<std::size_t>(y)] = true;
    copies_.reserve(static_cast<std::size_t>(std::count(text_row.begin(), text_row.end(), true)));
  }

  // Row y, copied first if it is still the screen's.
  std::uint8_t* own(int y) {
    const auto at = static_cast<std::size_t>(y);
    if (copy_of_[at] < 0) {
      copy_of_[at] = static_cast<int>(copies_.size());
      // Growing the list past the room made moves the copies: then every
      // row pointer is made again.
      const bool moves = copies_.size() == copies_.capacity();
      copies_.emplace_back();
      std::copy_n(rows_[at], kScreenWidth, copies_.back().begin());
      rows_[at] = copies_.back().data();
      if (moves) {
        for (std::size_t r = 0; r < rows_.size(); ++r)
          if (copy_of_[r] >= 0) rows_[r] = copies_[static_cast<std::size_t>(copy_of_[r])].data();
      }
    }
    return copies_[static_cast<std::size_t>(copy_of_[at])].data();
  }

  // Takes the glyph at (x, y) out: its set pixels get the colour most
  // common among its others.
  void take_out(int x, int y, const Glyph& glyph) {
    if (x < 0 || y < 0 || x + kGlyph > kScreenWidth || y + kGlyph > kScreenHeight) return;
    Counts around{};
    for (int r = 0; r < kGlyph; ++r) {
      const unsigned bits = glyph[static_cast<std::size_t>(r)];
      const std::uint8_t* pixels = row(y + r) + x;
      for (int c = 0; c < kGlyph; ++c)
        if ((bits & (0x80U >> c)) == 0) ++around[pixels[c] & 0x0f];
    }
    const auto fill =
        static_cast<std::uint8_t>(std::max_element(around.begin(), around.end()) - around.begin());
    for (int r = 0; r < kGlyph; ++r) {
      const unsigned bits = glyph[static_cast<std::size_t>(r)];
      if (bits == 0) continue;
      std::uint8_t* pixels = own(y + r) + x;
      for (int c = 0; c < kGlyph; ++c) {
        if ((bits & (0x80U >> c)) == 0) continue;
        ++taken_[pixels[c] & 0x0f];
        --taken_[fill];
        pixels[c] = fill;
      }
    }
  }

  // What the taking out changed in the counts of the colours: added to
  // counts of these rows, they are the counts of the screen's own.
  [[nodiscard]] const std::array<long long, kColours>& taken() const { return taken_; }

 private:
  std::vector<const std::uint8_t*> rows_ = std::vector<const std::uint8_t*>(kScreenHeight);
  std::array<int, kScreenHeight> copy_of_{};  // index into copies_, or -1
  std::vector<std::array<std::uint8_t, kScreenWidth>> copies_;
  std::array<long long, kColours> taken_{};
};

// Words of eight pixels of one colour are counted a word at a time, the
// colour of the latest such stretch held in a register (most of a screen
// is long stretches of one colour, not always that of its first pixel).
Counts count_colours(const std::uint8_t* pixels) {
  Counts counts{};
  std::uint8_t plain_colour = pixels[0] & 0x0f;
  std::uint64_t plain = eight_of(pixels[0]);
  std::uint32_t plain_count = 0;
  static_assert(kScreenPixels % 8 == 0);
  for (std::size_t i = 0; i < kScreenPixels; i += 8) {
    const std::uint64_t word = word_at(pixels + i);
    if (word == plain) {
      plain_count += 8;
      continue;
    }
    if (word == eight_of(pixels[i])) {
      counts[plain_colour] += plain_count;
      plain = word;
      plain_colour = pixels[i] & 0x0f;
      plain_count = 8;
      continue;
    }
    for (std::size_t j = i; j < i + 8; ++j) ++counts[pixels[j] & 0x0f];
  }
  counts[plain_colour] += plain_count;
  return counts;
}

// Asks the kernel in one call for the pages of memory that is about to be
// written whole, rather than one fault at a time (which costs more per page
// here).  Only the pages wholly inside; elsewhere, or where the kernel cannot,
// the faults take them.
void take_pages(void* memory, std::size_t size) noexcept {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr std::uintptr_t kPage = 4096;
  const auto start = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t end = (start + size) & ~(kPage - 1);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the pages of our own memory
  if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)memory;
  (void)size;
#endif
}

// For each target coordinate along an axis of source pixels, where its
// rectangle starts: target t covers source t*source/target up to the next.
std::vector<int> cover_of(int target, int source) {
  std::vector<int> target_of(static_cast<std::size_t>(source));
  for (int t = 0; t < target; ++t) {
    const auto first = static_cast<int>(static_cast<long long>(t) * source / target);
    const auto end = static_cast<int>(static_cast<long long>(t + 1) * source / target);
    for (int s = first; s < end; ++s) target_of[static_cast<std::size_t>(s)] = t;
  }
  return target_of;
}

// The colour of each set of colours (not empty): the first of kShrinkOrder
// in it.
std::uint8_t first_in_order(unsigned set) {
  // Most sets are one colour: a line or a point on the background.
  if ((set & (set - 1)) == 0) return static_cast<std::uint8_t>(std::countr_zero(set));
  for (const std::uint8_t c : kShrinkOrder)
    if ((set & (1U << c)) != 0) return c;
  return 0;
}

// The screen's rows gathered into the target's pixels, one target row at a
// time: each screen row's colours other than the background go into the
// sets of its target row (a bit a colour for each target pixel), which
// become that row's pixels once its last screen row is in.  So the memory
// written is the target's pixels and one row of sets, not a set for every
// target pixel; and the sets that are no longer empty are listed as they
// are filled, so that a row is made pixels in the time of what it holds.
// When counts is given, it also counts how many pixels of
// each colour the rows hold: words of eight background pixels are passed
// over, and counted.
class Gather {
 public:
  Gather(const Rows& rows, std::size_t width, std::size_t height)
      : rows_(rows),
        width_(width),
        height_(height),
        column_of_(cover_of(static_cast<int>(width), kScreenWidth)),
        sets_(width, 0),
        filled_(width) {}

  // The target's pixels, width x height, all the background already, for
  // this background: those with other colours are set.
  void into(std::uint8_t* pixels, std::uint8_t background, Counts* counts) {
    plain_words_ = 0;
    background_pixels_ = 0;
    int y = 0;
    for (std::size_t ty = 0; ty < height_; ++ty) {
      // Target row ty covers screen rows ty*480/height up to the next's.
      const auto end = static_cast<int>((ty + 1) * kScreenHeight / height_);
      for (; y < end; ++y) row(rows_.row(y), background, counts);
      colour_row(pixels + ty * width_);
    }
    if (counts != nullptr) (*counts)[background] += 8 * plain_words_ + background_pixels_;
  }

 private:
  // Colour bit into the set of target pixel t.
  void add(std::size_t t, std::uint16_t bit) {
    if (sets_[t] == 0) filled_[filled_count_++] = t;
    sets_[t] |= bit;
  }

  // One screen row into the sets.
  void row(const std::uint8_t* pixels, std::uint8_t background, Counts* counts) {
    static_assert(kScreenWidth % 32 == 0);
    const std::uint64_t plain = eight_of(background);
    for (std::size_t x32 = 0; x32 < kScreenWidth; x32 += 32) {
      std::array<std::uint64_t, 4> differs{};
      for (std::size_t k = 0; k < differs.size(); ++k)
        differs[k] = word_at(pixels + x32 + 8 * k) ^ plain;
      if ((differs[0] | differs[1] | differs[2] | differs[3]) == 0) {
        plain_words_ += 4;
        continue;
      }
      for (std::size_t k = 0; k < differs.size(); ++k) {
        if (differs[k] == 0) {
          ++plain_words_;
          continue;
        }
        const std::size_t x = x32 + 8 * k;
        // Eight pixels of one colour (a line along the row): its bit in
        // each of the target pixels they fall in.
        if (const std::uint8_t first = pixels[x]; word_at(pixels + x) == eight_of(first)) {
          const unsigned c = first & 0x0fU;
          if (counts != nullptr) (*counts)[c] += 8;
          if (c == background) continue;
          const auto bit = static_cast<std::uint16_t>(1U << c);
          for (int t = column_of_[x]; t <= column_of_[x + 7]; ++t)
            add(static_cast<std::size_t>(t), bit);
          continue;
        }
        // Only the pixels that are not the background are looked at (a
        // line crosses a word in a pixel or two): the top bit of each of
        // their bytes, counted by a multiplication; the rest are background.
        constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7f;
        std::uint64_t others = (((differs[k] & kLow7) + kLow7) | differs[k]) & ~kLow7;
        background_pixels_ +=
            8 - static_cast<std::uint32_t>(((others >> 7) * 0x0101010101010101) >> 56);
        for (; others != 0; others &= others - 1) {
          const std::size_t i = x + static_cast<std::size_t>(std::countr_zero(others)) / 8;
          const unsigned c = pixels[i] & 0x0fU;
          if (counts != nullptr) ++(*counts)[c];
          if (c != background)
            add(static_cast<std::size_t>(column_of_[i]), static_cast<std::uint16_t>(1U << c));
        }
      }
    }
  }

  // The row's sets made pixels (an empty one is the background, there
  // already), and emptied for the next row.
  void colour_row(std::uint8_t* out) {
    for (std::size_t i = 0; i < filled_count_; ++i) {
      const std::size_t t = filled_[i];
      out[t] = first_in_order(sets_[t]);
      sets_[t] = 0;
    }
    filled_count_ = 0;
  }

  const Rows& rows_;
  std::size_t width_;
  std::size_t height_;
  std::vector<int> column_of_;
  std::vector<std::uint16_t> sets_;  // one target row's
  std::vector<std::size_t> filled_;  // the sets not empty, filled_count_ of them
  std::size_t filled_count_ = 0;
  std::uint32_t plain_words_ = 0;
  std::uint32_t background_pixels_ = 0;  // in the words that are not plain
};

// Where a box of box_width x box_height at (left, top) covers nothing but
// the background: top itself, or the nearest row above or below it within
// a box's height; nothing when there is none.
std::optional<int> clear_place(const std::vector<std::uint8_t>& pixels, int width, int height,
                               std::uint8_t background, int left, int top, int box_width,
                               int box_height) {
  const std::uint64_t plain = eight_of(background);
  const auto clear_at = [&](int y0) {
    if (y0 < 0 || y0 + box_height > height) return false;
    const int right = std::min(width, left + box_width);
    for (int y = y0; y < y0 + box_height; ++y) {
      const std::uint8_t* row =
          pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
      // Eight pixels a word, then the rest.
      int x = left;
      for (; x + 8 <= right; x += 8)
        if (word_at(row + x) != plain) return false;
      for (; x < right; ++x)
        if (row[x] != background) return false;
    }
    return true;
  };
  for (int step = 0; step <= box_height; ++step) {
    if (clear_at(top - step)) return top - step;
    if (clear_at(top + step)) return top + step;
  }
  return std::nullopt;
}

// Fills a box with the colour most of it has: what the text there stood on,
// without the lines that cross it.
void clear_box(std::vector<std::uint8_t>& pixels, int width, int height, int left, int top,
               int box_width, int box_height) {
  const int right = std::min(width, left + box_width);
  const int bottom = std::min(height, top + box_height);
  std::array<int, kColours> counts{};
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      ++counts[pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)] &
               0x0fU];
  const auto most =
      static_cast<std::uint8_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
             static_cast<std::size_t>(x)] = most;
}

}  // namespace

std::uint8_t screen_background(const Screen& screen) {
  const Counts counts = count_colours(screen.pixels);
  return static_cast<std::uint8_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

std::vector<std::uint8_t> shrink_screen(const Screen& screen, int width, int height) {
  const std::vector<TextRun> runs =
      screen.text != nullptr ? screen.text->runs() : std::vector<TextRun>{};
  return shrink_screen(screen, width, height, runs, ShrunkText::kRedrawn);
}

std::vector<std::uint8_t> shrink_screen(const Screen& screen, int width, int height,
                                        std::span<const TextRun> runs, ShrunkText text) {
  width = std::clamp(width, 1, kScreenWidth);
  height = std::clamp(height, 1, kScreenHeight);

  Rows rows(screen);
  rows.make_room(runs);
  for (const TextRun& run : runs)
    for (std::size_t i = 0; i < run.glyphs.size(); ++i)
      rows.take_out(run.x + static_cast<int>(i) * kGlyph, run.y, run.glyphs[i]);

  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  // One pass over the screen where it can be: the background is guessed to
  // be the colour of the first pixel (so it is on most screens) and the
  // colours are counted as they are gathered; the text taken out is put
  // back into the counts, which are then the screen's own.  Where they name
  // another background, the colours are gathered again with it.
  const std::uint8_t guess = screen.pixels[0] & 0x0f;
  Counts counts{};
  std::vector<std::uint8_t> pixels;
  pixels.reserve(w * h);
  take_pages(pixels.data(), w * h);
  pixels.assign(w * h, guess);
  Gather gather(rows, w, h);
  gather.into(pixels.data(), guess, &counts);
  for (std::size_t c = 0; c < counts.size(); ++c)
    counts[c] = static_cast<std::uint32_t>(static_cast<long long>(counts[c]) + rows.taken()[c]);
  const auto background =
      static_cast<std::uint8_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
  if (background != guess) {
    std::fill(pixels.begin(), pixels.end(), background);
    gather.into(pixels.data(), background, nullptr);
  }

  if (text == ShrunkText::kTakenOut) return pixels;
  const int scale = whole_factor(width, height);
  const int glyph = kGlyph * scale;
  for (const TextRun& run : runs) {
    const int length = static_cast<int>(run.glyphs.size());
    if (length == 0) continue;
    int left = static_cast<int>(static_cast<long long>(run.x) * width / kScreenWidth);
    int top = static_cast<int>(static_cast<long long>(run.y) * height / kScreenHeight);
    left = std::max(0, std::min(left, width - length * glyph));
    top = std::max(0, std::min(top, height - glyph));
    // Off the lines where a place near its own is clear of them; where none
    // is (its glyphs, drawn whole, cover more of a shrunk screen than of the
    // screen), over them, on what its box mostly holds, so that no line
    // runs through the text.
    const std::optional<int> clear =
        clear_place(pixels, width, height, background, left, top, length * glyph, glyph);
    if (clear.has_value())
      top = *clear;
    else
      clear_box(pixels, width, height, left, top, length * glyph, glyph);
    const std::uint8_t colour = run.colour & 0x0f;
    for (int i = 0; i < length; ++i) {
      const Glyph& g = run.glyphs[static_cast<std::size_t>(i)];
      for (int r = 0; r < glyph && top + r < height; ++r) {
        const unsigned bits = g[static_cast<std::size_t>(r / scale)];
        for (int c = 0; c < glyph; ++c) {
          const int x = left + i * glyph + c;
          if (x >= width) break;
          if ((bits & (0x80U >> (c / scale))) != 0)
            pixels[static_cast<std::size_t>(top + r) * w + static_cast<std::size_t>(x)] = colour;
        }
      }
    }
  }
  return pixels;
}

}  // namespace crt16
