// One frame of the terminal display, built whole so it is written at once.
#include <string>

#include "displays/png/png_encode.h"
#include "displays/terminal/terminal_encode.h"

namespace crt16::terminal {
namespace {

// Takes cells counted from 0, while the terminal counts from 1: move_to(0, 0) gives "\x1b[1;1H".
std::string move_to(int row, int col) {
  return "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(col + 1) + 'H';
}

}  // namespace

std::string encode_frame(const Style& style, const Screen& screen, const Geometry& terminal) {
  const Protocol protocol = style.protocol;
  std::string frame = "\x1b[0m";
  if (protocol == Protocol::kKitty) frame += kitty_delete_all();
  frame += "\x1b[2J";

  if (protocol == Protocol::kTextArt) {
    const Placement at = fit_text_art(terminal);
    const Caption caption = caption_for(screen, at, style.characters);
    // The placement's width and height are in sub-cells, two to a cell each way. The caption's
    // runs are left out of the scaled picture and come back as whole characters in caption.cells.
    append_text_art(
        frame, scale_screen(screen, at.width, at.height, caption.taken_out, ShrunkText::kTakenOut),
        at.col, at.row, style.colours, style.characters, caption.cells);
    return frame;
  }

  const Placement at = fit_image(terminal);
  const bool whole = at.width == kScreenWidth && at.height == kScreenHeight;
  frame += move_to(at.row, at.col);
  if (protocol == Protocol::kSixel) {
    if (whole) {
      append_sixel_image(frame, view_of(screen));
    } else {
      // The scaled picture is a temporary that lives until this call returns; a view of it kept in
      // a variable would dangle.
      append_sixel_image(frame, view_of(scale_screen(screen, at.width, at.height)));
    }
    return frame;
  }
  const std::vector<std::uint8_t> png =
      whole ? encode_png(screen, PngEffort::kQuick)
            : encode_picture_png(scale_screen(screen, at.width, at.height));
  // Returns an empty string rather than the frame so far, which would erase the display and draw
  // nothing.
  if (png.empty()) return {};
  if (protocol == Protocol::kKitty) {
    append_kitty_image(frame, png);
  } else {
    frame += iterm2_image(png, at.width, at.height);
  }
  return frame;
}

}  // namespace crt16::terminal
