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

#include "displays/core/fit.h"
#include "displays/terminal/terminal_encode.h"

namespace crt16::terminal {
namespace {

int cells_for(int pixels, int cell) { return (pixels + cell - 1) / cell; }

// The screen enlarged along one axis at least: each target pixel the screen
// pixel under its top-left corner (along an axis it is reduced, the first
// of those it stands for).
void enlarge(const Screen& screen, Picture& picture) {
  const auto width = static_cast<std::size_t>(picture.width);
  picture.pixels.resize(width * static_cast<std::size_t>(picture.height));
  for (int ty = 0; ty < picture.height; ++ty) {
    const auto y =
        static_cast<std::size_t>(static_cast<long long>(ty) * kScreenHeight / picture.height);
    for (int tx = 0; tx < picture.width; ++tx) {
      const auto x =
          static_cast<std::size_t>(static_cast<long long>(tx) * kScreenWidth / picture.width);
      picture.pixels[static_cast<std::size_t>(ty) * width + static_cast<std::size_t>(tx)] =
          screen.pixels[y * kScreenWidth + x];
    }
  }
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
  // One image pixel per screen pixel, never more: a terminal's pictures
  // are not enlarged.
  const ScreenSize size = fit_screen(width, height, ShapeRounding::kExactly, 1);
  Placement p;
  p.width = size.width;
  p.height = size.height;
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
  const ScreenSize fit =
      fit_shape(cols * terminal.cell_width, rows * terminal.cell_height, ShapeRounding::kEachSide);
  Placement p;
  // Whole cells, the nearest count to the 4:3 size on the glass.
  p.cols = std::clamp((fit.width + terminal.cell_width / 2) / terminal.cell_width, 1, cols);
  p.rows = std::clamp((fit.height + terminal.cell_height / 2) / terminal.cell_height, 1, rows);
  p.width = p.cols * 2;
  p.height = p.rows * 2;
  p.col = (terminal.cols - p.cols) / 2;
  p.row = (terminal.rows - p.rows) / 2;
  return p;
}

std::uint8_t background_of(const Screen& screen) { return screen_background(screen); }

Picture full_screen(const Screen& screen) {
  Picture picture;
  picture.width = kScreenWidth;
  picture.height = kScreenHeight;
  picture.palette = *screen.palette;
  picture.pixels.assign(screen.pixels, screen.pixels + kScreenPixels);
  return picture;
}

PixelView view_of(const Picture& picture) {
  return {picture.pixels.data(), picture.width, picture.height, &picture.palette};
}

PixelView view_of(const Screen& screen) {
  return {screen.pixels, kScreenWidth, kScreenHeight, screen.palette};
}

Picture scale_screen(const Screen& screen, int width, int height) {
  const std::vector<TextRun> runs =
      screen.text != nullptr ? screen.text->runs() : std::vector<TextRun>{};
  return scale_screen(screen, width, height, runs, ShrunkText::kRedrawn);
}

Picture scale_screen(const Screen& screen, int width, int height, std::span<const TextRun> runs,
                     ShrunkText text) {
  Picture picture;
  picture.width = std::max(1, width);
  picture.height = std::max(1, height);
  picture.palette = *screen.palette;
  if (picture.width <= kScreenWidth && picture.height <= kScreenHeight) {
    picture.pixels = shrink_screen(screen, picture.width, picture.height, runs, text);
  } else {
    enlarge(screen, picture);
  }
  return picture;
}

}  // namespace crt16::terminal
