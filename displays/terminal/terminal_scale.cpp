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

Counts count_colours(const Screen& screen) {
  Counts counts{};
  for (std::size_t i = 0; i < kScreenPixels; ++i) ++counts[screen.pixels[i] & 0x0f];
  return counts;
}

std::uint8_t most_common(const Counts& counts) {
  std::size_t best = 0;
  for (std::size_t c = 1; c < counts.size(); ++c)
    if (counts[c] > counts[best]) best = c;
  return static_cast<std::uint8_t>(best);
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

std::uint8_t background_of(const Screen& screen) { return most_common(count_colours(screen)); }

Picture full_screen(const Screen& screen) {
  Picture picture;
  picture.width = kScreenWidth;
  picture.height = kScreenHeight;
  picture.palette = *screen.palette;
  picture.pixels.assign(screen.pixels, screen.pixels + kScreenPixels);
  return picture;
}

Picture scale_screen(const Screen& screen, int width, int height) {
  Picture picture;
  picture.width = std::max(1, width);
  picture.height = std::max(1, height);
  picture.palette = *screen.palette;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) *
                        static_cast<std::size_t>(picture.height));

  const Counts on_screen = count_colours(screen);
  const std::uint8_t background = most_common(on_screen);
  const std::vector<Span> xs = spans(picture.width, kScreenWidth);
  const std::vector<Span> ys = spans(picture.height, kScreenHeight);

  std::size_t out = 0;
  for (int ty = 0; ty < picture.height; ++ty) {
    const Span rows = ys[static_cast<std::size_t>(ty)];
    for (int tx = 0; tx < picture.width; ++tx) {
      const Span columns = xs[static_cast<std::size_t>(tx)];
      // Most rectangles are all background: find that out before counting.
      bool plain = true;
      for (int y = rows.first; y < rows.end && plain; ++y) {
        const std::uint8_t* row = screen.pixels + static_cast<std::size_t>(y) * kScreenWidth;
        for (int x = columns.first; x < columns.end; ++x)
          plain = plain && (row[x] & 0x0f) == background;
      }
      if (plain) {
        picture.pixels[out++] = background;
        continue;
      }
      Counts counts{};
      for (int y = rows.first; y < rows.end; ++y) {
        const std::uint8_t* row = screen.pixels + static_cast<std::size_t>(y) * kScreenWidth;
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
      picture.pixels[out++] = chosen;
    }
  }
  return picture;
}

}  // namespace crt16::terminal
