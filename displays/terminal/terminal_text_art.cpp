// Text-cell art: the picture drawn with block characters, two colours a cell.
//
// Our own rather than chafa's symbol canvas: with chafa's averaging colour
// extractor a one-pixel line inside a cell came out as a blend of line and
// background, and with its median extractor the vertical axis vanished.
// Here the picture is first scaled to the cells' sub-cells keeping lines
// (scale_screen), and a cell shows each of its sub-cells as it is, or in the
// cell's other colour when it has more than two, with the block characters
// the terminal's charset has.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "displays/core/words.h"
#include "displays/terminal/terminal_encode.h"

namespace crt16::terminal {
namespace {

using Counts = std::array<std::uint32_t, kColours>;

// The nearest of the 256-colour set's fixed colours: the 6x6x6 cube
// (16..231) or the grey ramp (232..255).
int nearest_256(const Rgb& c) {
  static constexpr std::array<int, 6> kLevels = {0, 95, 135, 175, 215, 255};
  const auto nearest_level = [](int v) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < kLevels.size(); ++i)
      if (std::abs(kLevels[i] - v) < std::abs(kLevels[best] - v)) best = i;
    return best;
  };
  const auto distance = [&](int r, int g, int b) {
    return (r - c.r) * (r - c.r) + (g - c.g) * (g - c.g) + (b - c.b) * (b - c.b);
  };
  const std::size_t r = nearest_level(c.r);
  const std::size_t g = nearest_level(c.g);
  const std::size_t b = nearest_level(c.b);
  const int cube = 16 + static_cast<int>(36 * r + 6 * g + b);
  const int cube_distance = distance(kLevels[r], kLevels[g], kLevels[b]);
  const int mean = (c.r + c.g + c.b) / 3;
  const int step = std::clamp((mean - 8 + 5) / 10, 0, 23);
  const int grey = 8 + 10 * step;
  return distance(grey, grey, grey) < cube_distance ? 232 + step : cube;
}

// How many of the pixels have each colour (the low four bits).  Eight
// pixels at a time where they are all the same, as in the long runs of
// background that most of a picture is.
Counts colour_counts(const std::vector<std::uint8_t>& pixels) {
  Counts counts{};
  const std::uint8_t* const p = pixels.data();
  const std::size_t n = pixels.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    if (word_at(p + i) == eight_of(p[i])) {
      counts[p[i] & 0x0fU] += 8;
      continue;
    }
    for (std::size_t j = i; j < i + 8; ++j) ++counts[p[j] & 0x0fU];
  }
  for (; i < n; ++i) ++counts[p[i] & 0x0fU];
  return counts;
}

// Appends to a frame.
class Writer {
 public:
  // Each colour's parameters are made once: a frame sets colours a few
  // thousand times.
  Writer(std::string& out, const Palette& palette, Colours colours) : out_(out) {
    for (std::size_t i = 0; i < palette.size(); ++i) {
      const Rgb& c = palette[i];
      const std::string value =
          colours == Colours::kDirect
              ? ";2;" + std::to_string(c.r) + ';' + std::to_string(c.g) + ';' + std::to_string(c.b)
              : ";5;" + std::to_string(nearest_256(c));
      foreground_[i] = "38" + value;
      background_[i] = "48" + value;
    }
  }

  void move_to(int row, int col) {
    out_ += "\x1b[";
    out_ += std::to_string(row + 1);
    out_ += ';';
    out_ += std::to_string(col + 1);
    out_ += 'H';
  }

  // Sets the colours that differ from those in force (fg < 0: any).
  void colours(int fg, int bg) {
    const bool set_fg = fg >= 0 && fg != fg_;
    const bool set_bg = bg != bg_;
    if (!set_fg && !set_bg) return;
    out_ += "\x1b[";
    if (set_fg) out_ += foreground_[static_cast<std::size_t>(fg)];
    if (set_fg && set_bg) out_ += ';';
    if (set_bg) out_ += background_[static_cast<std::size_t>(bg)];
    out_ += 'm';
    if (set_fg) fg_ = fg;
    bg_ = bg;
  }

  void text(std::string_view s) { out_ += s; }
  // The same text count times.
  void repeat(std::string_view s, std::size_t count) {
    if (s.size() == 1) {
      out_.append(count, s[0]);
      return;
    }
    for (std::size_t i = 0; i < count; ++i) out_ += s;
  }
  void reserve(std::size_t bytes) { out_.reserve(out_.size() + bytes); }

 private:
  std::array<std::string, kColours> foreground_;
  std::array<std::string, kColours> background_;
  int fg_ = -1;
  int bg_ = -1;
  std::string& out_;
};

// How a cell whose foreground is to cover a set of sub-cells is drawn with
// the blocks a terminal has: the character, and whether its colours are
// swapped (its foreground covering the rest).
struct Drawn {
  std::size_t block = 0;
  bool swapped = false;
};

// With the half blocks alone (KOI8-R, code page 866, the Linux console): a
// line across the cell in the half its left end is in, a line down in the
// half it is in, the full block only when all four sub-cells are drawn.
// Covering every sub-cell instead would make each step of a curve (a
// sub-cell at the bottom left, one at the top right) a full block, a notch
// two sub-cells high, and the cell where the curve leaves the crossing of
// the axes a blob; here a cell drops at most one sub-cell, and every column
// with a line still shows it.
constexpr std::array<std::size_t, 16> kByHalves = {
    0,   // none
    3,   // top left: the top half
    3,   // top right
    3,   // the top
    12,  // bottom left: the bottom half
    5,   // the left: the left half
    12,  // bottom left and top right, a step up: its left end, the bottom
    3,   // all but the bottom right: the top
    12,  // bottom right
    3,   // top left and bottom right, a step down: its left end, the top
    10,  // the right
    3,   // all but the bottom left: the top
    12,  // the bottom
    12,  // all but the top right: the bottom
    12,  // all but the top left: the bottom
    15,  // all
};

bool halves_alone(const Characters& characters) {
  const auto has = [&](std::size_t m) { return !characters.blocks[m].empty(); };
  return has(3) && has(12) && has(15) && !has(1) && !has(2) && !has(4) && !has(8);
}

// For each set of sub-cells, the available block that covers the fewest
// sub-cells including them, directly or as the complement of one in swapped
// colours (the full set always is: the space, swapped); with the half
// blocks alone, kByHalves.
std::array<Drawn, 16> drawing_plan(const Characters& characters) {
  std::array<Drawn, 16> plan{};
  if (halves_alone(characters)) {
    // Without the left and right halves (the Linux console's fonts), a
    // line down is a full block.
    for (std::size_t wanted = 0; wanted < plan.size(); ++wanted) {
      const std::size_t block = kByHalves[wanted];
      plan[wanted] = {characters.blocks[block].empty() ? std::size_t{15} : block, false};
    }
    return plan;
  }
  for (unsigned wanted = 0; wanted < 16; ++wanted) {
    int best = 5;
    for (unsigned cover = 0; cover < 16; ++cover) {
      if ((cover & wanted) != wanted || std::popcount(cover) >= best) continue;
      if (!characters.blocks[cover].empty()) {
        plan[wanted] = {cover, false};
      } else if (!characters.blocks[~cover & 15U].empty()) {
        plan[wanted] = {~cover & 15U, true};
      } else {
        continue;
      }
      best = std::popcount(cover);
    }
  }
  return plan;
}

// How many cells from cell first on, of the cells_across of a row whose two
// lines of sub-cells are top and bottom, have all four sub-cells in colour
// (the low four bits).  Eight sub-cells a line at a time while all eight
// are it, as in the long runs of background that most of a picture is.
int cells_all_of(const std::uint8_t* top, const std::uint8_t* bottom, int first, int cells_across,
                 std::uint8_t colour) {
  constexpr std::uint64_t kLow = 0x0f0f0f0f0f0f0f0f;
  const std::uint64_t wanted = eight_of(colour);
  int cell = first;
  for (; cell + 4 <= cells_across; cell += 4) {
    const std::uint64_t upper = word_at(top + 2 * cell);
    const std::uint64_t lower = word_at(bottom + 2 * cell);
    if ((((upper ^ wanted) | (lower ^ wanted)) & kLow) != 0) break;
  }
  const auto is = [&](int x) { return (top[x] & 0x0f) == colour && (bottom[x] & 0x0f) == colour; };
  while (cell < cells_across && is(2 * cell) && is(2 * cell + 1)) ++cell;
  return cell - first;
}

}  // namespace

void append_text_art(std::string& frame, const Picture& picture, int col, int row, Colours colours,
                     const Characters& characters, std::span<const CellText> text) {
  const int cells_across = picture.width / 2;
  const int cell_rows = picture.height / 2;
  const std::array<Drawn, 16> plan = drawing_plan(characters);
  // The texts inside the art in the order their cells are written (row by
  // row, left to right), one a cell: the last given for it.  A few dozen at
  // most, where the art has up to 320x240 cells.
  std::vector<const CellText*> texts;
  for (const CellText& t : text)
    if (t.col >= 0 && t.col < cells_across && t.row >= 0 && t.row < cell_rows) texts.push_back(&t);
  const auto cell_order = [](const CellText* a, const CellText* b) {
    return a->row != b->row ? a->row < b->row : a->col < b->col;
  };
  std::stable_sort(texts.begin(), texts.end(), cell_order);
  const auto same_cell = [](const CellText* a, const CellText* b) {
    return a->row == b->row && a->col == b->col;
  };
  // Of those for one cell, the last (unique keeps the first: reversed).
  std::reverse(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end(), same_cell), texts.end());
  std::reverse(texts.begin(), texts.end());
  std::size_t next_text = 0;  // the first text not yet written

  const Counts in_picture = colour_counts(picture.pixels);
  std::size_t background = 0;
  for (std::size_t c = 1; c < in_picture.size(); ++c)
    if (in_picture[c] > in_picture[background]) background = c;

  const auto at = [&](int x, int y) -> std::size_t {
    return picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                          static_cast<std::size_t>(x)] &
           0x0f;
  };

  Writer out(frame, picture.palette, colours);
  // A cursor position a row, a character of up to three bytes a cell, and
  // room for the colour changes.
  out.reserve(static_cast<std::size_t>(cell_rows) *
              (16 + 8 * static_cast<std::size_t>(cells_across)));
  for (int cy = 0; cy < cell_rows; ++cy) {
    out.move_to(row + cy, col);
    const int y = cy * 2;
    const std::uint8_t* const top =
        picture.pixels.data() +
        static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width);
    const std::uint8_t* const bottom = top + picture.width;
    // The column of the row's next text, or the row's end.
    const auto next_text_col = [&] {
      return next_text < texts.size() && texts[next_text]->row == cy ? texts[next_text]->col
                                                                     : cells_across;
    };
    for (int cx = 0; cx < cells_across; ++cx) {
      // Most cells are all background, in long runs: a space in it each,
      // up to the next text.
      const int run = std::min(
          cells_all_of(top, bottom, cx, cells_across, static_cast<std::uint8_t>(background)),
          next_text_col() - cx);
      if (run > 0) {
        out.colours(-1, static_cast<int>(background));
        out.repeat(characters.blocks[0], static_cast<std::size_t>(run));
        cx += run - 1;
        continue;
      }
      // The sub-cells in the order of their bits: top-left, top-right,
      // bottom-left, bottom-right.
      const int x = cx * 2;
      const std::array<std::size_t, 4> sub = {at(x, y), at(x + 1, y), at(x, y + 1),
                                              at(x + 1, y + 1)};
      const CellText* t = next_text_col() == cx ? texts[next_text] : nullptr;
      Counts here{};
      for (const std::size_t c : sub) ++here[c];

      // The background: the picture's own when the cell has it, else the
      // cell's most frequent colour (ties to the one more common overall).
      std::size_t bg = background;
      if (here[bg] == 0) {
        bg = sub[0];
        for (const std::size_t c : sub) {
          if (here[c] > here[bg] || (here[c] == here[bg] && in_picture[c] > in_picture[bg])) bg = c;
        }
      }
      // The foreground: the first other colour in the shrink's order, as
      // the shrink chooses (so a curve stays in sight where it crosses an
      // axis); every other sub-cell is drawn in it.
      int fg = -1;
      unsigned mask = 0;
      for (std::size_t i = 0; i < sub.size(); ++i)
        if (sub[i] != bg) mask |= 1U << i;
      for (const std::uint8_t c : kShrinkOrder) {
        if (c != bg && here[c] != 0) {
          fg = c;
          break;
        }
      }
      if (t != nullptr) {
        out.colours(t->colour, static_cast<int>(bg));
        out.text(t->bytes);
        ++next_text;
        continue;
      }
      const Drawn drawn = plan[mask];
      if (drawn.block == 0) {
        // A space: only its background shows.
        out.colours(-1, drawn.swapped ? fg : static_cast<int>(bg));
      } else if (drawn.swapped) {
        out.colours(static_cast<int>(bg), fg);
      } else {
        out.colours(fg, static_cast<int>(bg));
      }
      out.text(characters.blocks[drawn.block]);
    }
  }
  out.text("\x1b[0m");
}

}  // namespace crt16::terminal
