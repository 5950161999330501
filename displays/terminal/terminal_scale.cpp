// The size of the picture in a terminal, and the screen scaled to it.
//
// The scaling is our own rather than chafa's: chafa resamples by averaging,
// which turns the screen's one-pixel axes and curve into faint smears at any
// size but 640x480 (and shifts the sixel colours).  Here every target pixel
// takes a colour the screen really has, and a line is never thinner than one
// target pixel.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "displays/terminal/terminal_encode.h"

namespace crt16::terminal {
namespace {

using Counts = std::array<std::uint32_t, kColours>;

// The largest 4:3 rectangle within width x height pixels.
void fit_four_by_three(int width, int height, int& fit_width, int& fit_height) {
  if (width * 3 <= height * 4) {
    fit_width = width;
    fit_height = width * 3 / 4;
  } else {
    fit_height = height;
    fit_width = height * 4 / 3;
  }
}

int cells_for(int pixels, int cell) { return (pixels + cell - 1) / cell; }

// The screen rectangle of each target coordinate along one axis, as its
// first coordinate and one past its last.  Rounded down, so when reducing the
// rectangles tile the screen without overlap; when enlarging, each gets the
// one pixel under its start.
struct Span {
  int first = 0;
  int end = 0;
};

std::vector<Span> spans(int target, int source) {
  std::vector<Span> result(static_cast<std::size_t>(target));
  for (int t = 0; t < target; ++t) {
    const auto first = static_cast<int>(static_cast<long long>(t) * source / target);
    const auto end = static_cast<int>(static_cast<long long>(t + 1) * source / target);
    result[static_cast<std::size_t>(t)] = {first, std::max(end, first + 1)};
  }
  return result;
}

// Eight pixels of the same colour c, as one word.
constexpr std::uint64_t eight_of(std::uint8_t c) { return c * std::uint64_t{0x0101010101010101}; }

std::uint64_t word_at(const std::uint8_t* pixels) {
  std::uint64_t word = 0;
  std::memcpy(&word, pixels, sizeof word);
  return word;
}

std::uint8_t most_common(const Counts& counts) {
  std::size_t best = 0;
  for (std::size_t c = 1; c < counts.size(); ++c)
    if (counts[c] > counts[best]) best = c;
  return static_cast<std::uint8_t>(best);
}

// Where each screen row is read from: the screen, or a patch for it.
using Rows = std::array<const std::uint8_t*, kScreenHeight>;

Rows rows_of(const Screen& screen, std::span<const RowPatch> patches) {
  Rows rows{};
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = screen.pixels + y * kScreenWidth;
  for (const RowPatch& patch : patches)
    if (patch.y >= 0 && patch.y < kScreenHeight)
      rows[static_cast<std::size_t>(patch.y)] = patch.pixels.data();
  return rows;
}

// The colours of the screen, counted.  Most of a screen is one colour, so
// eight pixels of the first pixel's colour are counted at once.
Counts count_colours(const Rows& rows) {
  Counts counts{};
  const std::uint8_t first = rows[0][0] & 0x0f;
  const std::uint64_t plain = eight_of(first);
  static_assert(kScreenWidth % 8 == 0);
  for (const std::uint8_t* row : rows) {
    for (std::size_t i = 0; i < kScreenWidth; i += 8) {
      if (word_at(row + i) == plain) {
        counts[first] += 8;
        continue;
      }
      for (std::size_t j = i; j < i + 8; ++j) ++counts[row[j] & 0x0f];
    }
  }
  return counts;
}

// Which target pixels' rectangles hold anything but the background, when
// reducing (the rectangles tile the screen): each screen row is read eight
// pixels at a time, and only words with another colour are looked into.
std::vector<std::uint8_t> marked_rectangles(const Rows& rows, std::uint8_t background,
                                            const std::vector<Span>& xs,
                                            const std::vector<Span>& ys) {
  std::array<std::size_t, kScreenWidth> column_of{};
  for (std::size_t t = 0; t < xs.size(); ++t)
    for (int x = xs[t].first; x < xs[t].end; ++x) column_of[static_cast<std::size_t>(x)] = t;
  const std::size_t width = xs.size();
  std::vector<std::uint8_t> marked(width * ys.size(), 0);
  const std::uint64_t plain = eight_of(background);
  for (std::size_t ty = 0; ty < ys.size(); ++ty) {
    std::uint8_t* marks = marked.data() + ty * width;
    for (int y = ys[ty].first; y < ys[ty].end; ++y) {
      const std::uint8_t* row = rows[static_cast<std::size_t>(y)];
      for (std::size_t x = 0; x < kScreenWidth; x += 8) {
        if (word_at(row + x) == plain) continue;
        for (std::size_t i = x; i < x + 8; ++i)
          if ((row[i] & 0x0f) != background) marks[column_of[i]] = 1;
      }
    }
  }
  return marked;
}

}  // namespace

Geometry geometry_from_winsize(int cols, int rows, int xpixel, int ypixel) {
  Geometry g;
  if (cols > 0) g.cols = cols;
  if (rows > 0) g.rows = rows;
  // Some terminals (xterm) count their border in the pixel size; dividing
  // by the cells gives a cell that is at most a pixel too large.
  if (xpixel > 0 && ypixel > 0 && cols > 0 && rows > 0) {
    g.cell_width = std::max(1, xpixel / cols);
    g.cell_height = std::max(1, ypixel / rows);
  }
  return g;
}

Placement fit_image(const Geometry& terminal) {
  const int width = terminal.cols * terminal.cell_width;
  const int height = std::max(1, terminal.rows - 1) * terminal.cell_height;
  Placement p;
  if (width >= kScreenWidth && height >= kScreenHeight) {
    p.width = kScreenWidth;
    p.height = kScreenHeight;
  } else {
    const int m = std::max(1, std::min(width / 4, height / 3));
    p.width = 4 * m;
    p.height = 3 * m;
  }
  p.cols = cells_for(p.width, terminal.cell_width);
  p.rows = cells_for(p.height, terminal.cell_height);
  p.col = std::max(0, (terminal.cols - p.cols) / 2);
  p.row = std::max(0, (terminal.rows - 1 - p.rows) / 2);
  return p;
}

Placement fit_text_art(const Geometry& terminal) {
  // No more sub-cells than the screen has pixels: more would show nothing
  // more, and the frame would grow with the terminal without bound.
  const int cols = std::min(terminal.cols, kScreenWidth / 2);
  const int rows = std::min(terminal.rows, kScreenHeight / 2);
  int fit_width = 0;
  int fit_height = 0;
  fit_four_by_three(cols * terminal.cell_width, rows * terminal.cell_height, fit_width, fit_height);
  Placement p;
  // Whole cells, the nearest count to the 4:3 size on the glass.
  p.cols = std::clamp((fit_width + terminal.cell_width / 2) / terminal.cell_width, 1, cols);
  p.rows = std::clamp((fit_height + terminal.cell_height / 2) / terminal.cell_height, 1, rows);
  p.width = p.cols * 2;
  p.height = p.rows * 2;
  p.col = (terminal.cols - p.cols) / 2;
  p.row = (terminal.rows - p.rows) / 2;
  return p;
}

std::uint8_t background_of(const Screen& screen) {
  return most_common(count_colours(rows_of(screen, {})));
}

Picture full_screen(const Screen& screen) {
  Picture picture;
  picture.width = kScreenWidth;
  picture.height = kScreenHeight;
  picture.palette = *screen.palette;
  picture.pixels.assign(screen.pixels, screen.pixels + kScreenPixels);
  return picture;
}

Picture scale_screen(const Screen& screen, int width, int height,
                     std::span<const RowPatch> patches) {
  Picture picture;
  picture.width = std::max(1, width);
  picture.height = std::max(1, height);
  picture.palette = *screen.palette;

  const Rows rows_at = rows_of(screen, patches);
  const Counts on_screen = count_colours(rows_at);
  const std::uint8_t background = most_common(on_screen);
  const std::vector<Span> xs = spans(picture.width, kScreenWidth);
  const std::vector<Span> ys = spans(picture.height, kScreenHeight);
  const auto width_t = static_cast<std::size_t>(picture.width);
  picture.pixels.assign(width_t * static_cast<std::size_t>(picture.height), background);

  // The colour of the rectangle of target pixel (tx, ty) that holds more
  // than the background.
  const auto colour_of = [&](std::size_t tx, std::size_t ty) {
    const Span columns = xs[tx];
    const Span rows = ys[ty];
    Counts counts{};
    for (int y = rows.first; y < rows.end; ++y) {
      const std::uint8_t* row = rows_at[static_cast<std::size_t>(y)];
      for (int x = columns.first; x < columns.end; ++x) ++counts[row[x] & 0x0f];
    }
    std::uint8_t chosen = background;
    std::uint32_t chosen_count = 0;
    for (std::size_t c = 0; c < counts.size(); ++c) {
      if (c == background || counts[c] == 0) continue;
      if (counts[c] > chosen_count ||
          (counts[c] == chosen_count && on_screen[c] < on_screen[chosen])) {
        chosen = static_cast<std::uint8_t>(c);
        chosen_count = counts[c];
      }
    }
    return chosen;
  };

  if (picture.width <= kScreenWidth && picture.height <= kScreenHeight) {
    // Reducing: the rectangles tile the screen and most are all
    // background, which the picture already is; only the marked ones are
    // looked at, found a word of marks at a time.
    const std::vector<std::uint8_t> marked = marked_rectangles(rows_at, background, xs, ys);
    for (std::size_t i = 0; i < marked.size(); i += 8) {
      if (i + 8 <= marked.size() && word_at(marked.data() + i) == 0) continue;
      for (std::size_t j = i; j < std::min(i + 8, marked.size()); ++j)
        if (marked[j] != 0) picture.pixels[j] = colour_of(j % width_t, j / width_t);
    }
    return picture;
  }
  // Enlarging (along one axis at least): each rectangle looked at.
  for (std::size_t ty = 0; ty < ys.size(); ++ty)
    for (std::size_t tx = 0; tx < width_t; ++tx)
      picture.pixels[ty * width_t + tx] = colour_of(tx, ty);
  return picture;
}

}  // namespace crt16::terminal
