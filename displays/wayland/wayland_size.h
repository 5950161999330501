// The Wayland window's sizes, apart from the protocol so that they can be
// checked at any scale: the window's size in logical pixels when the
// compositor leaves it to us, and the buffer that covers a window of some
// logical size with one buffer pixel for each device pixel.
#pragma once

#include "displays/window/frame.h"

namespace crt16::wayland {

struct Area {
  int width = 0;  // 0: unknown
  int height = 0;
};

// Room left on the output for a title bar whose height is not known (the
// compositor's own, where it gives no bounds), in logical pixels.
inline constexpr int kTitleBarRoom = 48;

// A buffer no side of which is longer than this when the output's size is
// unknown.
inline constexpr int kLongestUnknownSide = 8192;

// What a real output can be: no side longer than this in device pixels (a
// 16K display is 15360 wide), and no scale above kLargestScale.  Whatever
// a compositor announces is brought within these before it is used, so
// that no size it sends can make a buffer larger than the largest real
// output's, or overflow the arithmetic.
inline constexpr int kLongestOutputSide = 16384;
inline constexpr int kLargestScale = 8;

// An output's current mode as announced: unknown (0 x 0) where a side is
// not positive or longer than any real output's.
Area sane_output(int width, int height);
// An output's integer scale as announced, within 1..kLargestScale.
int sane_scale(int scale);
// A fractional scale as announced (fractional-scale-v1 gives it in
// 120ths), in device pixels a logical pixel, within 1..kLargestScale.
double sane_fraction(int fraction);
// A side the compositor asks for (a configure, the bounds), in logical
// pixels: 0 (ours to choose) where it is not positive, and at most
// kLongestUnknownSide.
int sane_side(int side);

// The window's logical size when the compositor leaves it to us: covering
// the largest whole multiple of the screen, in device pixels, that fits the
// room, at scale device pixels a logical pixel.  The room is the bounds the
// compositor gave (logical), as they are: they are the room for the
// window's own surface, what the compositor draws around it (its title bar)
// already left out.  Without bounds it is the output (device pixels) less a
// title bar of title_bar logical pixels: the one libdecor draws on the
// window's own side, or kTitleBarRoom for the compositor's.
window::Rect chosen_window(Area output, Area bounds, double scale, int title_bar);

struct BufferShape {
  int width = 0;  // device pixels
  int height = 0;
  int buffer_scale = 1;  // wl_surface.set_buffer_scale
  // wp_viewport's destination, in logical pixels; 0: no viewport.
  int viewport_width = 0;
  int viewport_height = 0;
};

// The buffer for a window of logical size at scale: with fractional (a
// fractional scale and a viewport offered), as many pixels as the window
// covers on the output and the viewport giving the logical size; else the
// whole scale as the buffer scale.  No side longer than the output's (or
// kLongestUnknownSide), so that an absurd size is clipped, not allocated.
BufferShape buffer_shape(const window::Rect& logical, double scale, bool fractional, Area output);

}  // namespace crt16::wayland
