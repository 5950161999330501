// The pointer over the window's own surface: the desktop's default arrow,
// from the cursor theme (libwayland-cursor: XCURSOR_THEME and XCURSOR_SIZE,
// else its default theme, else the cursors built into the library), set on
// every entry.  A compositor keeps whatever pointer was set last, on any
// surface, until a client sets its own: a resize arrow from libdecor's
// border, or none at all where the window appeared under the pointer.
#pragma once

#include <wayland-client.h>
#include <wayland-cursor.h>

#include <cstdint>

namespace crt16::wayland {

class Pointer {
 public:
  Pointer() = default;
  Pointer(const Pointer&) = delete;
  Pointer& operator=(const Pointer&) = delete;
  ~Pointer() { release(); }

  // Follows the seat's pointer (wl_seat.get_pointer), for own: the surface
  // that shows the picture.  shm and compositor stay the caller's.
  void bind(wl_seat* seat, wl_compositor* compositor, wl_shm* shm, wl_surface* own);

  // The seat lost its pointer.
  void unbind();

  // Device pixels per logical pixel, rounded up: the arrow is drawn at it.
  void set_scale(int scale);

  // Sets the arrow if the pointer came onto the surface since the last
  // call.  Loading the theme reads every cursor in it (tens of
  // milliseconds), so this is done after the picture is shown, not while
  // the events are read.
  void update();

  void release();

 private:
  void show(std::uint32_t serial);

  static void on_enter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface,
                       wl_fixed_t x, wl_fixed_t y);
  static void on_leave(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface);
  static void on_motion(void* data, wl_pointer* pointer, std::uint32_t time, wl_fixed_t x,
                        wl_fixed_t y);
  static void on_button(void* data, wl_pointer* pointer, std::uint32_t serial, std::uint32_t time,
                        std::uint32_t button, std::uint32_t state);
  static void on_axis(void* data, wl_pointer* pointer, std::uint32_t time, std::uint32_t axis,
                      wl_fixed_t value);
  static void on_frame(void* data, wl_pointer* pointer);
  static void on_axis_source(void* data, wl_pointer* pointer, std::uint32_t source);
  static void on_axis_stop(void* data, wl_pointer* pointer, std::uint32_t time, std::uint32_t axis);
  static void on_axis_discrete(void* data, wl_pointer* pointer, std::uint32_t axis,
                               std::int32_t discrete);
  static void on_axis_value120(void* data, wl_pointer* pointer, std::uint32_t axis,
                               std::int32_t value120);
  static const wl_pointer_listener kListener;

  wl_pointer* pointer_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  wl_surface* own_ = nullptr;
  wl_surface* arrow_surface_ = nullptr;
  wl_cursor_theme* theme_ = nullptr;
  int theme_scale_ = 0;  // the scale theme_ was loaded at
  int scale_ = 1;
  std::uint32_t entered_serial_ = 0;
  bool entered_ = false;  // the pointer came onto own_, not yet given its arrow
};

}  // namespace crt16::wayland
