// The Wayland display: the screen in a window of a Wayland compositor,
// through libwayland-client and xdg-shell, with no X server and no GL.  Built
// as the module crt16-wayland.so (displays/module/loader.h), so that only a
// program that shows a window loads libwayland.
//
// The picture: shared-memory buffers (wayland_buffers.h) filled with the
// palette's exact colours.  The window is 640x480 times the largest whole
// factor that fits the output the compositor reports (its size less room
// for a title bar), and the screen inside the buffer is scaled by the
// largest whole factor that fits the buffer, centred on black
// (displays/window/frame.h).  The buffer is made at the output's own pixel
// density: its integer scale (wl_surface.set_buffer_scale), or, where the
// compositor offers fractional-scale-v1 and wp_viewporter, the exact
// fractional one, the buffer then as many device pixels as the window
// covers and the viewport saying the window's size; either way one buffer
// pixel is one device pixel, and every screen pixel a block of whole
// device pixels, at 125 % and 150 % as at 100 %.
//
// Decorations: where the compositor draws them (xdg-decoration), it is
// asked to; where it draws none (weston, GNOME), or answers that the window
// should draw its own, libdecor draws them (wayland_decorations.h).
//
// The pointer over the picture is the desktop's default arrow, set on
// every entry (wayland_pointer.h).
//
// Pacing is the display core's (displays/core/pacer.h), at the output's
// refresh rate: a frame is made only when a refresh period has passed since
// the last one, into a buffer the compositor has let go of, with only the rows that
// changed drawn and damaged.  getch's first pump() presents what is there,
// so the picture is complete while the program waits.
//
// Keys: a key pressed in the window (a modifier alone is not one) ends
// getch, and so does closing the window, or losing the compositor.
//
// Never hung: the connection is made on a non-blocking socket and each wait
// for the compositor's answer, while the window opens, has the deadline of
// the connect (kOpenDeadline); after that nothing waits on the compositor
// at all: getch sleeps in poll() on its socket, and requests that it does
// not take stay queued.
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/key_source.h"
#include "displays/core/display.h"
#include "displays/core/pacer.h"
#include "displays/core/screen.h"
#include "displays/module/module_side.h"
#include "displays/wayland/wayland_buffers.h"
#include "displays/wayland/wayland_connect.h"
#include "displays/wayland/wayland_decorations.h"
#include "displays/wayland/wayland_keys.h"
#include "displays/wayland/wayland_pointer.h"
#include "displays/wayland/wayland_size.h"
#include "displays/window/frame.h"
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace crt16 {

namespace {

using wayland::Clock;

// The versions used of each global; a compositor offering less is used at
// its own.
constexpr std::uint32_t kCompositorVersion = 4;  // damage_buffer
constexpr std::uint32_t kWmBaseVersion = 5;
constexpr std::uint32_t kSeatVersion = 5;
constexpr std::uint32_t kOutputVersion = 2;  // scale, done

// libwayland's own complaints (a protocol error, say) go nowhere: the
// display says what went wrong in its one line.
void discard_log(const char* /*format*/, va_list /*arguments*/) {}

// Destroys what object holds with its destructor, if anything, and forgets
// it, so that a release after a release does nothing.
template <typename T, typename R>
void destroy(T*& object, R (*destructor)(T*)) {
  if (object != nullptr) destructor(object);
  object = nullptr;
}

struct Output {
  wl_output* output = nullptr;
  int width = 0;  // the current mode, in device pixels
  int height = 0;
  int refresh_mhz = 0;
  int scale = 1;
};

class WaylandDisplay final : public Display, public KeySource, private wayland::FrameEvents {
 public:
  explicit WaylandDisplay(const Screen& screen) : screen_(screen) {
    for (std::size_t i = 0; i < colours_.size(); ++i) {
      const Rgb& c = (*screen_.palette)[i];
      colours_[i] = static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 |
                    static_cast<std::uint32_t>(c.b);
    }
  }
  WaylandDisplay(const WaylandDisplay&) = delete;
  WaylandDisplay& operator=(const WaylandDisplay&) = delete;
  ~WaylandDisplay() override { release(); }

  // Connects, makes the window and shows the first picture.  On failure
  // returns false with why set.
  bool open(std::string& why) {
    const Clock::time_point deadline = Clock::now() + kOpenDeadline;
    wl_log_set_handler_client(discard_log);
    display_ = wayland::connect(why);
    if (display_ == nullptr) return false;
    if (!find_globals(deadline, why)) return false;

    surface_ = wl_compositor_create_surface(compositor_);
    wl_surface_add_listener(surface_, &kSurfaceListener, this);
    follow_pointer();
    if (viewporter_ != nullptr && fractional_manager_ != nullptr) {
      viewport_ = wp_viewporter_get_viewport(viewporter_, surface_);
      fractional_ =
          wp_fractional_scale_manager_v1_get_fractional_scale(fractional_manager_, surface_);
      wp_fractional_scale_v1_add_listener(fractional_, &kFractionalListener, this);
    }
    chosen_ = chosen_size();
    const bool decorated =
        decoration_manager_ == nullptr && decor_.decorate(display_, surface_, deadline, *this);
    if (decor_.deadline_passed()) {
      why = wayland::no_answer();
      return false;
    }
    if (!decorated) make_toplevel();
    // The first configure, and then the first picture.
    if (!wayland::dispatch_until(
            display_, deadline, [this] { return pacer_.ended() || configured_; }, why))
      return false;
    // A compositor that answers the request for its title bar with "draw
    // your own" gets libdecor's, and its configure comes through libdecor.
    if (!pacer_.ended() && client_side_asked_) {
      if (!hand_to_libdecor(deadline, why)) return false;
      if (!wayland::dispatch_until(
              display_, deadline, [this] { return pacer_.ended() || configured_; }, why))
        return false;
    }
    if (pacer_.ended()) {
      why = "the window was closed before it was shown";
      return false;
    }
    pacer_.set_refresh_rate(output().refresh_mhz / 1000.0);
    present();
    pointer_.update();
    return true;
  }

  [[nodiscard]] std::uint32_t drawing_interval() const override {
    return Pacer::drawing_interval();
  }

  void drawn() override {
    if (!pacer_.due()) return;
    if (!wayland::dispatch_now(display_)) {
      lost_ = true;
      pacer_.end();
      return;
    }
    present();
  }

  [[nodiscard]] KeySource* key_source() override { return this; }

  [[nodiscard]] int fd() const override { return wl_display_get_fd(display_); }

  // Until the first pump() the wait is 0, so that getch presents at once;
  // after that the socket wakes it, unless requests still wait for room in
  // it or a frame waits for a buffer, when it looks again shortly.
  [[nodiscard]] int max_wait_ms() const override {
    return pacer_.max_wait_ms((unsent_ || pending_) ? kRetryMs : -1);
  }

  bool pump() override {
    pacer_.pumped();
    if (!pacer_.ended() && !wayland::dispatch_now(display_)) {
      lost_ = true;
      pacer_.end();
    }
    if (key_pressed_) {
      key_pressed_ = false;
      return true;
    }
    // Once the window is closed, every wait ends at once, as at the end of
    // input.
    if (pacer_.ended()) return true;
    present();
    pointer_.update();
    unsent_ = wayland::unsent(display_);
    return false;
  }

  bool close(std::string& why) override {
    const bool lost = lost_;
    const std::string error =
        lost ? wayland::connection_error(display_) + " (" + wayland::named() + ")" : std::string();
    release();
    if (lost) {
      why = error;
      return false;
    }
    return true;
  }

 private:
  static constexpr int kRetryMs = 10;

  // The globals the window needs, after a round trip for the list and one
  // more for what the outputs and the seat say about themselves.
  bool find_globals(Clock::time_point deadline, std::string& why) {
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    for (int round = 0; round < 2; ++round) {
      bool synced = false;
      wl_callback* sync = wl_display_sync(display_);
      wl_callback_add_listener(sync, &kSyncListener, &synced);
      const bool answered = wayland::dispatch_until(
          display_, deadline, [&synced] { return synced; }, why);
      if (!synced) wl_callback_destroy(sync);
      if (!answered) return false;
    }
    if (compositor_ == nullptr || shm_ == nullptr || wm_base_ == nullptr) {
      why = wayland::named() + ": the compositor offers no " +
            (compositor_ == nullptr ? "wl_compositor"
             : shm_ == nullptr      ? "wl_shm"
                                    : "xdg_wm_base (xdg-shell)");
      return false;
    }
    return true;
  }

  // A plain xdg-shell window, decorated by the compositor where it offers
  // to (xdg-decoration), else by nobody.
  void make_toplevel() {
    xdg_surface_ = xdg_wm_base_get_xdg_surface(wm_base_, surface_);
    xdg_surface_add_listener(xdg_surface_, &kXdgSurfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(xdg_surface_);
    xdg_toplevel_add_listener(toplevel_, &kToplevelListener, this);
    xdg_toplevel_set_title(toplevel_, program_invocation_short_name);
    xdg_toplevel_set_app_id(toplevel_, program_invocation_short_name);
    if (decoration_manager_ != nullptr)
      decoration_ =
          wayland::ask_server_side(decoration_manager_, toplevel_, &kDecorationListener, this);
    wl_surface_commit(surface_);
  }

  // The compositor will not draw the title bar: the plain window goes
  // (unmapped first where it was shown) and libdecor decorates the surface,
  // following the compositor's answers from then on itself.  Without
  // libdecor the plain window comes back, with no title bar.
  bool hand_to_libdecor(Clock::time_point deadline, std::string& why) {
    client_side_asked_ = false;
    if (mapped_) {
      wl_surface_attach(surface_, nullptr, 0, 0);
      wl_surface_commit(surface_);
      mapped_ = false;
    }
    destroy(decoration_, zxdg_toplevel_decoration_v1_destroy);
    destroy(toplevel_, xdg_toplevel_destroy);
    destroy(xdg_surface_, xdg_surface_destroy);
    configured_ = false;
    ack_pending_ = false;
    pending_width_ = pending_height_ = 0;
    configured_width_ = configured_height_ = 0;
    bounds_ = {};
    size_changed_ = true;
    whole_damage_ = true;
    if (decor_.decorate(display_, surface_, deadline, *this)) return true;
    if (decor_.deadline_passed()) {
      why = wayland::no_answer();
      return false;
    }
    make_toplevel();
    return true;
  }

  // The seat's pointer, once there is a surface for it to show over.
  void follow_pointer() {
    if (seat_has_pointer_ && surface_ != nullptr)
      pointer_.bind(seat_, compositor_, shm_, surface_);
    else if (!seat_has_pointer_)
      pointer_.unbind();
  }

  [[nodiscard]] const Output& output() const {
    static const Output none;
    if (entered_ != nullptr) return *entered_;
    return outputs_.empty() ? none : *outputs_.front();
  }

  // Device pixels per logical pixel.
  [[nodiscard]] double scale() const {
    // As announced, within what a real output can be (wayland_size.h).
    if (viewport_ != nullptr && fraction_ > 0) return wayland::sane_fraction(fraction_);
    return wayland::sane_scale(output().scale);
  }

  [[nodiscard]] wayland::Area output_area() const {
    return wayland::sane_output(output().width, output().height);
  }

  // The title bar, in logical pixels, to leave room for on the output
  // where the compositor gives no bounds: libdecor's, by its height; the
  // compositor's, of a height it does not say (kTitleBarRoom); none where
  // nobody draws one.
  [[nodiscard]] int title_bar() const {
    if (decor_.active()) return wayland::kLibdecorTitleBar;
    return decoration_ != nullptr ? wayland::kTitleBarRoom : 0;
  }

  [[nodiscard]] window::Rect chosen_size() const {
    return wayland::chosen_window(output_area(), wayland::Area{bounds_.width, bounds_.height},
                                  scale(), title_bar());
  }

  // The window's size in logical pixels: as the compositor configured it,
  // or our own choice.
  [[nodiscard]] window::Rect logical_size() const {
    if (configured_width_ > 0 && configured_height_ > 0)
      return window::Rect{0, 0, configured_width_, configured_height_};
    return chosen_;
  }

  // A configure from the compositor: the size it asks for (0: ours).
  void configure(int width, int height) {
    configured_width_ = wayland::sane_side(width);
    configured_height_ = wayland::sane_side(height);
    configured_ = true;
  }

  // Takes the size and scale as they stand: the buffer's size in device
  // pixels (wayland_size.h), and what the surface says about it.
  void apply_size() {
    if (configured_width_ <= 0 || configured_height_ <= 0) chosen_ = chosen_size();
    pointer_.set_scale(static_cast<int>(std::ceil(scale())));
    const bool fractional = viewport_ != nullptr && fraction_ > 0;
    const wayland::BufferShape shape =
        wayland::buffer_shape(logical_size(), scale(), fractional, output_area());
    if (fractional)
      wp_viewport_set_destination(viewport_, shape.viewport_width, shape.viewport_height);
    if (wl_surface_get_version(surface_) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION)
      wl_surface_set_buffer_scale(surface_, shape.buffer_scale);
    if (buffers_.resize(shape.width, shape.height)) {
      target_ = window::place_screen(shape.width, shape.height);
      whole_damage_ = true;
    }
    size_changed_ = false;
  }

  // Draws what changed into a free buffer and shows it.  With no free
  // buffer the frame waits (pending_) for the compositor to release one.
  void present() {
    if (pacer_.ended()) return;
    if (client_side_asked_ && !decor_.active()) {
      std::string why;
      if (!hand_to_libdecor(Clock::now() + kOpenDeadline, why)) {
        lost_ = true;
        pacer_.end();
        return;
      }
    }
    if (!configured_) return;
    if (size_changed_ || buffers_.width() == 0) apply_size();
    pacer_.presented();
    wayland::Buffer* buffer = buffers_.free_buffer(shm_);
    if (buffer == nullptr) {
      pending_ = true;
      return;
    }
    pending_ = false;
    const window::Rows changed = committed_.take_changes(screen_.pixels, target_);
    if (changed.count == 0 && !whole_damage_ && !ack_pending_) return;
    const int stride = buffer->width * 4;
    if (buffer->fresh) {
      std::memset(buffer->pixels, 0, buffer->bytes);
      buffer->fresh = false;
    }
    const window::Rows own = buffer->shown.take_changes(screen_.pixels, target_);
    if (own.count > 0) {
      std::uint8_t* at = buffer->pixels +
                         static_cast<std::ptrdiff_t>(target_.y + own.first) * stride +
                         static_cast<std::ptrdiff_t>(target_.x) * 4;
      window::draw_rows(buffer->shown.data(), target_, own, colours_, 4, at, stride);
    }
    if (ack_pending_) {
      ack_configure();
      ack_pending_ = false;
    }
    wl_surface_attach(surface_, buffer->buffer, 0, 0);
    if (wl_surface_get_version(surface_) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
      if (whole_damage_)
        wl_surface_damage_buffer(surface_, 0, 0, buffer->width, buffer->height);
      else
        wl_surface_damage_buffer(surface_, target_.x, target_.y + changed.first, target_.width,
                                 changed.count);
    } else {
      wl_surface_damage(surface_, 0, 0, INT32_MAX, INT32_MAX);
    }
    whole_damage_ = false;
    buffer->busy = true;
    wl_surface_commit(surface_);
    mapped_ = true;
    buffers_.committed();
    unsent_ = wayland::unsent(display_);
  }

  // Answers the last configure, with the size the window now has.
  void ack_configure() {
    if (decor_.active()) {
      const window::Rect logical = logical_size();
      decor_.ack(logical.width, logical.height);
    } else if (xdg_surface_ != nullptr) {
      xdg_surface_ack_configure(xdg_surface_, configure_serial_);
    }
  }

  void release() {
    buffers_.clear();
    destroy(decoration_, zxdg_toplevel_decoration_v1_destroy);
    decor_.release_frame();
    destroy(toplevel_, xdg_toplevel_destroy);
    destroy(xdg_surface_, xdg_surface_destroy);
    destroy(fractional_, wp_fractional_scale_v1_destroy);
    destroy(viewport_, wp_viewport_destroy);
    destroy(surface_, wl_surface_destroy);
    decor_.release();
    keyboard_object_.reset();
    pointer_.release();
    for (const std::unique_ptr<Output>& each : outputs_) wl_output_destroy(each->output);
    outputs_.clear();
    destroy(seat_, wl_seat_destroy);
    destroy(decoration_manager_, zxdg_decoration_manager_v1_destroy);
    destroy(fractional_manager_, wp_fractional_scale_manager_v1_destroy);
    destroy(viewporter_, wp_viewporter_destroy);
    destroy(wm_base_, xdg_wm_base_destroy);
    destroy(shm_, wl_shm_destroy);
    destroy(compositor_, wl_compositor_destroy);
    destroy(registry_, wl_registry_destroy);
    if (display_ != nullptr) {
      // What is queued goes if the compositor takes it; nothing waits.
      wl_display_flush(display_);
      wl_display_disconnect(display_);
    }
    display_ = nullptr;
  }

  // The window is closed: it ends getch.
  void window_gone() { pacer_.end(); }

  // ---- what libdecor says of the window it decorates ----

  void frame_configure(int width, int height) override {
    configure(width, height);
    ack_pending_ = true;
    size_changed_ = true;
    whole_damage_ = true;
    // libdecor wants the configuration answered before the callback
    // returns: the frame is committed with the new size now, and the
    // picture follows.
    present();
    if (ack_pending_) {
      ack_configure();
      ack_pending_ = false;
    }
  }
  void frame_close() override { window_gone(); }
  void frame_commit() override { wl_surface_commit(surface_); }

  // ---- what the compositor says ----

  static void on_global(void* data, wl_registry* registry, std::uint32_t name,
                        const char* interface, std::uint32_t version) {
    auto* self = static_cast<WaylandDisplay*>(data);
    const auto bind = [&](const wl_interface* wanted, std::uint32_t most) {
      return wl_registry_bind(registry, name, wanted, std::min(version, most));
    };
    const std::string_view named(interface);
    if (named == wl_compositor_interface.name && self->compositor_ == nullptr) {
      self->compositor_ =
          static_cast<wl_compositor*>(bind(&wl_compositor_interface, kCompositorVersion));
    } else if (named == wl_shm_interface.name && self->shm_ == nullptr) {
      self->shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (named == xdg_wm_base_interface.name && self->wm_base_ == nullptr) {
      self->wm_base_ = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, kWmBaseVersion));
      xdg_wm_base_add_listener(self->wm_base_, &kWmBaseListener, self);
    } else if (named == wl_seat_interface.name && self->seat_ == nullptr) {
      self->seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, kSeatVersion));
      wl_seat_add_listener(self->seat_, &kSeatListener, self);
    } else if (named == wl_output_interface.name) {
      auto output = std::make_unique<Output>();
      output->output = static_cast<wl_output*>(bind(&wl_output_interface, kOutputVersion));
      wl_output_add_listener(output->output, &kOutputListener, output.get());
      self->outputs_.push_back(std::move(output));
    } else if (named == wp_viewporter_interface.name && self->viewporter_ == nullptr) {
      self->viewporter_ = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
    } else if (named == wp_fractional_scale_manager_v1_interface.name &&
               self->fractional_manager_ == nullptr) {
      self->fractional_manager_ = static_cast<wp_fractional_scale_manager_v1*>(
          bind(&wp_fractional_scale_manager_v1_interface, 1));
    } else if (named == zxdg_decoration_manager_v1_interface.name &&
               self->decoration_manager_ == nullptr) {
      self->decoration_manager_ =
          static_cast<zxdg_decoration_manager_v1*>(bind(&zxdg_decoration_manager_v1_interface, 1));
    }
  }
  static void on_global_remove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}
  static constexpr wl_registry_listener kRegistryListener = {on_global, on_global_remove};

  static void on_sync(void* data, wl_callback* callback, std::uint32_t /*time*/) {
    *static_cast<bool*>(data) = true;
    wl_callback_destroy(callback);
  }
  static constexpr wl_callback_listener kSyncListener = {on_sync};

  static void on_ping(void* /*data*/, xdg_wm_base* base, std::uint32_t serial) {
    xdg_wm_base_pong(base, serial);
  }
  static constexpr xdg_wm_base_listener kWmBaseListener = {on_ping};

  static void on_output_geometry(void* /*data*/, wl_output* /*output*/, std::int32_t /*x*/,
                                 std::int32_t /*y*/, std::int32_t /*width_mm*/,
                                 std::int32_t /*height_mm*/, std::int32_t /*subpixel*/,
                                 const char* /*make*/, const char* /*model*/,
                                 std::int32_t /*transform*/) {}
  static void on_output_mode(void* data, wl_output* /*output*/, std::uint32_t flags,
                             std::int32_t width, std::int32_t height, std::int32_t refresh) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    auto* output = static_cast<Output*>(data);
    output->width = width;
    output->height = height;
    output->refresh_mhz = refresh;
  }
  static void on_output_done(void* /*data*/, wl_output* /*output*/) {}
  static void on_output_scale(void* data, wl_output* /*output*/, std::int32_t factor) {
    static_cast<Output*>(data)->scale = std::max(1, factor);
  }
  static void on_output_name(void* /*data*/, wl_output* /*output*/, const char* /*name*/) {}
  static constexpr wl_output_listener kOutputListener = {on_output_geometry, on_output_mode,
                                                         on_output_done,     on_output_scale,
                                                         on_output_name,     on_output_name};

  static void on_enter(void* data, wl_surface* /*surface*/, wl_output* entered) {
    auto* self = static_cast<WaylandDisplay*>(data);
    for (const std::unique_ptr<Output>& each : self->outputs_) {
      if (each->output == entered && self->entered_ != each.get()) {
        self->entered_ = each.get();
        self->size_changed_ = true;
      }
    }
  }
  static void on_leave(void* /*data*/, wl_surface* /*surface*/, wl_output* /*output*/) {}
  static constexpr wl_surface_listener kSurfaceListener = {on_enter, on_leave};

  static void on_preferred_scale(void* data, wp_fractional_scale_v1* /*object*/,
                                 std::uint32_t scale) {
    auto* self = static_cast<WaylandDisplay*>(data);
    if (static_cast<int>(scale) == self->fraction_) return;
    self->fraction_ = static_cast<int>(scale);
    self->size_changed_ = true;
  }
  static constexpr wp_fractional_scale_v1_listener kFractionalListener = {on_preferred_scale};

  // The plain xdg-shell window.
  static void on_xdg_configure(void* data, xdg_surface* /*surface*/, std::uint32_t serial) {
    auto* self = static_cast<WaylandDisplay*>(data);
    self->configure(self->pending_width_, self->pending_height_);
    self->configure_serial_ = serial;
    self->ack_pending_ = true;
    self->size_changed_ = true;
    self->whole_damage_ = true;
  }
  static constexpr xdg_surface_listener kXdgSurfaceListener = {on_xdg_configure};

  static void on_toplevel_configure(void* data, xdg_toplevel* /*toplevel*/, std::int32_t width,
                                    std::int32_t height, wl_array* /*states*/) {
    auto* self = static_cast<WaylandDisplay*>(data);
    self->pending_width_ = width;
    self->pending_height_ = height;
  }
  static void on_toplevel_close(void* data, xdg_toplevel* /*toplevel*/) {
    static_cast<WaylandDisplay*>(data)->window_gone();
  }
  static void on_toplevel_bounds(void* data, xdg_toplevel* /*toplevel*/, std::int32_t width,
                                 std::int32_t height) {
    static_cast<WaylandDisplay*>(data)->bounds_ = window::Rect{0, 0, width, height};
  }
  static void on_toplevel_capabilities(void* /*data*/, xdg_toplevel* /*toplevel*/,
                                       wl_array* /*capabilities*/) {}
  static constexpr xdg_toplevel_listener kToplevelListener = {
      on_toplevel_configure, on_toplevel_close, on_toplevel_bounds, on_toplevel_capabilities};

  // The compositor's answer to the request for its title bar, before the
  // configure it belongs to.
  static void on_decoration_configure(void* data, zxdg_toplevel_decoration_v1* /*decoration*/,
                                      std::uint32_t mode) {
    static_cast<WaylandDisplay*>(data)->client_side_asked_ =
        mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE;
  }
  static constexpr zxdg_toplevel_decoration_v1_listener kDecorationListener = {
      on_decoration_configure};

  // The seat's keyboard.
  static void on_seat_capabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
    auto* self = static_cast<WaylandDisplay*>(data);
    const bool has = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (has && self->keyboard_object_ == nullptr) {
      self->keyboard_object_.reset(wl_seat_get_keyboard(seat));
      wl_keyboard_add_listener(self->keyboard_object_.get(), &kKeyboardListener, self);
    } else if (!has) {
      self->keyboard_object_.reset();
    }
    self->seat_has_pointer_ = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    self->follow_pointer();
  }
  static void on_seat_name(void* /*data*/, wl_seat* /*seat*/, const char* /*name*/) {}
  static constexpr wl_seat_listener kSeatListener = {on_seat_capabilities, on_seat_name};

  static void on_keymap(void* data, wl_keyboard* /*keyboard*/, std::uint32_t format,
                        std::int32_t fd, std::uint32_t size) {
    static_cast<WaylandDisplay*>(data)->keyboard_.take_keymap(format, fd, size);
  }
  static void on_keyboard_enter(void* /*data*/, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
                                wl_surface* /*surface*/, wl_array* /*keys*/) {}
  static void on_keyboard_leave(void* /*data*/, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
                                wl_surface* /*surface*/) {}
  static void on_key(void* data, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
                     std::uint32_t /*time*/, std::uint32_t key, std::uint32_t state) {
    auto* self = static_cast<WaylandDisplay*>(data);
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED && self->keyboard_.is_key(key))
      self->key_pressed_ = true;
  }
  static void on_modifiers(void* data, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
                           std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                           std::uint32_t group) {
    static_cast<WaylandDisplay*>(data)->keyboard_.set_modifiers(depressed, latched, locked, group);
  }
  static void on_repeat_info(void* /*data*/, wl_keyboard* /*keyboard*/, std::int32_t /*rate*/,
                             std::int32_t /*delay*/) {}
  static constexpr wl_keyboard_listener kKeyboardListener = {
      on_keymap, on_keyboard_enter, on_keyboard_leave, on_key, on_modifiers, on_repeat_info};

  struct KeyboardRelease {
    void operator()(wl_keyboard* keyboard) const {
      if (wl_keyboard_get_version(keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
        wl_keyboard_release(keyboard);
      else
        wl_keyboard_destroy(keyboard);
    }
  };

  Screen screen_;
  window::PixelTable colours_{};

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  xdg_wm_base* wm_base_ = nullptr;
  wl_seat* seat_ = nullptr;
  wp_viewporter* viewporter_ = nullptr;
  wp_fractional_scale_manager_v1* fractional_manager_ = nullptr;
  zxdg_decoration_manager_v1* decoration_manager_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;
  Output* entered_ = nullptr;

  wl_surface* surface_ = nullptr;
  wp_viewport* viewport_ = nullptr;
  wp_fractional_scale_v1* fractional_ = nullptr;
  xdg_surface* xdg_surface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  zxdg_toplevel_decoration_v1* decoration_ = nullptr;
  wayland::LibdecorFrame decor_;

  std::unique_ptr<wl_keyboard, KeyboardRelease> keyboard_object_;
  wayland::Keyboard keyboard_;
  wayland::Pointer pointer_;
  bool seat_has_pointer_ = false;

  // The size: asked for by the compositor (0: ours), our own choice, the
  // bounds the compositor gave, the scale in 120ths (0: none offered).
  int pending_width_ = 0;
  int pending_height_ = 0;
  int configured_width_ = 0;
  int configured_height_ = 0;
  window::Rect chosen_{};
  window::Rect bounds_{};
  int fraction_ = 0;
  std::uint32_t configure_serial_ = 0;

  // The buffers at the current size, those of an earlier size kept until
  // the next commit, and where the screen goes in them.
  wayland::Buffers buffers_;
  window::Rect target_{};
  // The screen as last committed, to damage only the rows that changed.
  window::ShownScreen committed_;

  Pacer pacer_;
  bool configured_ = false;         // the first configure came
  bool ack_pending_ = false;        // a configure waits for its answer
  bool size_changed_ = false;       // size or scale changed since the buffers were made
  bool whole_damage_ = true;        // the next commit damages the whole buffer
  bool pending_ = false;            // a frame waits for a free buffer
  bool unsent_ = false;             // requests wait for room in the socket
  bool key_pressed_ = false;        // a key came that pump() has not delivered
  bool lost_ = false;               // the compositor went away
  bool mapped_ = false;             // a buffer was committed to the surface
  bool client_side_asked_ = false;  // the compositor left the title bar to us
};

std::unique_ptr<Display> open_window(std::string_view /*argument*/, const Screen& screen,
                                     std::string& why) {
  auto display = std::make_unique<WaylandDisplay>(screen);
  if (!display->open(why)) return nullptr;
  return display;
}

}  // namespace

}  // namespace crt16

CRT16_EXPORT_DISPLAY(crt16::open_window)
