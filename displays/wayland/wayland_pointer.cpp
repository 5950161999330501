/*
 * Sets the arrow image the compositor draws while the mouse is over the program's own surface. The
 * enter handler only records the serial and a flag; update() later turns them into one call of
 * show(), which loads the cursor theme, fills a surface with the arrow and hands it to the
 * compositor. bind() must come first, since show() uses the compositor and shm objects it stores.
 * Motion, buttons and scrolling are ignored here.
 */
#include "displays/wayland/wayland_pointer.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace crt16::wayland {

namespace {

// The theme's size of a pointer, in logical pixels, when XCURSOR_SIZE
// names none.
constexpr int kDefaultSize = 24;
constexpr int kLargestSize = 256;

// Falls back to the default unless the whole string is a number from 1 to 256: "48" gives 48,
// while "48px", "0", "300" and an empty string give 24.
int theme_size() {
  const char* size = std::getenv("XCURSOR_SIZE");
  if (size == nullptr) return kDefaultSize;
  char* end = nullptr;
  const long value = std::strtol(size, &end, 10);
  if (end == size || *end != '\0' || value <= 0 || value > kLargestSize) return kDefaultSize;
  return static_cast<int>(value);
}

}  // namespace

// Entries are positional and must follow the order of the members in wl_pointer_listener. The
// empty handlers are needed because libwayland aborts when an event arrives whose entry is null.
const wl_pointer_listener Pointer::kListener = {
    on_enter, on_leave,       on_motion,    on_button,        on_axis,
    on_frame, on_axis_source, on_axis_stop, on_axis_discrete, on_axis_value120,
};

void Pointer::bind(wl_seat* seat, wl_compositor* compositor, wl_shm* shm, wl_surface* own) {
  compositor_ = compositor;
  shm_ = shm;
  own_ = own;
  // A repeated call refreshes the stored objects but keeps the existing wl_pointer, so no second
  // listener is added.
  if (pointer_ != nullptr) return;
  pointer_ = wl_seat_get_pointer(seat);
  wl_pointer_add_listener(pointer_, &kListener, this);
}

void Pointer::unbind() {
  if (pointer_ == nullptr) return;
  // The release request tells the server too, but older versions of the interface lack it; there
  // only the client's proxy can be destroyed.
  if (wl_pointer_get_version(pointer_) >= WL_POINTER_RELEASE_SINCE_VERSION)
    wl_pointer_release(pointer_);
  else
    wl_pointer_destroy(pointer_);
  pointer_ = nullptr;
}

void Pointer::set_scale(int scale) { scale_ = std::clamp(scale, 1, 8); }

void Pointer::update() {
  if (!entered_ || pointer_ == nullptr) return;
  // Clearing the flag makes each recorded enter set the cursor once, however often update() runs.
  entered_ = false;
  show(entered_serial_);
}

void Pointer::release() {
  unbind();
  if (arrow_surface_ != nullptr) wl_surface_destroy(arrow_surface_);
  arrow_surface_ = nullptr;
  if (theme_ != nullptr) wl_cursor_theme_destroy(theme_);
  theme_ = nullptr;
}

void Pointer::show(std::uint32_t serial) {
  // The theme is cached and reloaded only when the scale changes. Size 24 at scale 2 loads
  // 48-pixel images.
  if (theme_ == nullptr || theme_scale_ != scale_) {
    if (theme_ != nullptr) wl_cursor_theme_destroy(theme_);
    theme_ = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), theme_size() * scale_, shm_);
    theme_scale_ = scale_;
  }
  if (theme_ == nullptr) return;
  wl_cursor* arrow = wl_cursor_theme_get_cursor(theme_, "default");
  // Themes may lack "default"; "left_ptr" is the traditional X name for the same arrow.
  if (arrow == nullptr) arrow = wl_cursor_theme_get_cursor(theme_, "left_ptr");
  if (arrow == nullptr || arrow->image_count == 0) return;
  wl_cursor_image* image = arrow->images[0];
  // The buffer belongs to the cursor theme, so it must not be destroyed here.
  wl_buffer* buffer = wl_cursor_image_get_buffer(image);
  if (buffer == nullptr) return;
  if (arrow_surface_ == nullptr) arrow_surface_ = wl_compositor_create_surface(compositor_);
  // The image is scale_ times the theme's size: the surface says so, and
  // the hot spot is in logical pixels.
  if (wl_surface_get_version(arrow_surface_) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION)
    wl_surface_set_buffer_scale(arrow_surface_, scale_);
  wl_surface_attach(arrow_surface_, buffer, 0, 0);
  wl_surface_damage(arrow_surface_, 0, 0, INT32_MAX, INT32_MAX);
  wl_surface_commit(arrow_surface_);
  // The serial must be that of the enter event. The hot spot is divided down: 9 at scale 2 becomes
  // 4.
  wl_pointer_set_cursor(pointer_, serial, arrow_surface_,
                        static_cast<int>(image->hotspot_x) / scale_,
                        static_cast<int>(image->hotspot_y) / scale_);
}

void Pointer::on_enter(void* data, wl_pointer* /*pointer*/, std::uint32_t serial,
                       wl_surface* surface, wl_fixed_t /*x*/, wl_fixed_t /*y*/) {
  auto* self = static_cast<Pointer*>(data);
  // libdecor's own surfaces (the title bar, the borders) set their own.
  if (surface != self->own_) return;
  self->entered_serial_ = serial;
  self->entered_ = true;
}
void Pointer::on_leave(void* data, wl_pointer* /*pointer*/, std::uint32_t /*serial*/,
                       wl_surface* surface) {
  auto* self = static_cast<Pointer*>(data);
  if (surface == self->own_) self->entered_ = false;
}
void Pointer::on_motion(void* /*data*/, wl_pointer* /*pointer*/, std::uint32_t /*time*/,
                        wl_fixed_t /*x*/, wl_fixed_t /*y*/) {}
void Pointer::on_button(void* /*data*/, wl_pointer* /*pointer*/, std::uint32_t /*serial*/,
                        std::uint32_t /*time*/, std::uint32_t /*button*/, std::uint32_t /*state*/) {
}
void Pointer::on_axis(void* /*data*/, wl_pointer* /*pointer*/, std::uint32_t /*time*/,
                      std::uint32_t /*axis*/, wl_fixed_t /*value*/) {}
void Pointer::on_frame(void* /*data*/, wl_pointer* /*pointer*/) {}
void Pointer::on_axis_source(void* /*data*/, wl_pointer* /*pointer*/, std::uint32_t /*source*/) {}
void Pointer::on_axis_stop(void* /*data*/, wl_pointer* /*pointer*/, std::uint32_t /*time*/,
                           std::uint32_t /*axis*/) {}
void Pointer::on_axis_discrete(void* /*data*/, wl_pointer* /*pointer*/, std::uint32_t /*axis*/,
                               std::int32_t /*discrete*/) {}

void Pointer::on_axis_value120(void* /*data*/, wl_pointer* /*pointer*/, std::uint32_t /*axis*/,
                               std::int32_t /*value120*/) {}

}  // namespace crt16::wayland
