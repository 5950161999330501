// The X11 display: the screen in a window of its own, drawn through XCB.
// Built as the module crt16-x11.so (displays/module/loader.h), so that only
// a program that shows a window loads XCB.
//
// The window is 640x480 times the largest whole factor that fits the
// desktop's work area, titled after the program.  Inside it the screen is
// scaled by the largest whole factor that fits, centred; the window's
// background, which the server paints, is black around it.  Every screen
// pixel is a block of one exact palette colour (displays/window/frame.h),
// put into the window through shared memory or as images
// (x11_picture.h).
//
// Pacing: the layer calls drawn() every kDrawingInterval drawing calls; it
// reads the clock and presents only when a refresh period of the screen
// (from RandR, else 60 Hz) has passed since the last frame.  A frame sends
// only the rows that changed.  getch's first pump() presents what is there,
// so the picture is complete while the program waits; expose and resize
// repaint.
//
// Keys: a key pressed in the window ends getch, and so does the window
// manager's close (WM_DELETE_WINDOW) or the window's destruction by another
// client.  getch sleeps on the connection's descriptor, so a key is felt at
// once, without polling.
//
// A lost connection (the X server went away) ends getch too, as a closed
// window does; from then on nothing is sent to the server, and closing
// says what happened.  XCB reports the loss as a state of the connection,
// so no handler is installed, and nothing is ever written on the terminal.
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/key_source.h"
#include "displays/core/display.h"
#include "displays/core/screen.h"
#include "displays/module/module_side.h"
#include "displays/window/frame.h"
#include "displays/window/x_connect.h"
#include "displays/x11/x11_keys.h"
#include "displays/x11/x11_picture.h"

namespace crt16 {

namespace {

using Clock = std::chrono::steady_clock;

// Drawing calls between two looks at the clock: a clock read costs about
// 30 ns and a putpixel 2 ns, so a look every 2048 calls adds under 1% to
// pixel drawing.
constexpr std::uint32_t kDrawingInterval = 2048;

// How soon drawn() looks again at a frame held back while the server still
// reads the last one.
constexpr auto kBusyRetry = std::chrono::milliseconds(1);

// The refresh rate when RandR does not tell.
constexpr double kDefaultRefreshHz = 60.0;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* pointer) {
  return Reply<T>(pointer, &std::free);
}

// The atoms the window needs, asked for together.
struct Atoms {
  xcb_atom_t protocols = XCB_ATOM_NONE;
  xcb_atom_t delete_window = XCB_ATOM_NONE;
  xcb_atom_t net_wm_name = XCB_ATOM_NONE;
  xcb_atom_t utf8_string = XCB_ATOM_NONE;
  xcb_atom_t net_workarea = XCB_ATOM_NONE;
};

Atoms intern_atoms(xcb_connection_t* c) {
  constexpr std::array<std::string_view, 5> names = {
      "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "UTF8_STRING", "_NET_WORKAREA"};
  std::array<xcb_intern_atom_cookie_t, names.size()> cookies{};
  for (std::size_t i = 0; i < names.size(); ++i)
    cookies[i] =
        xcb_intern_atom(c, 0, static_cast<std::uint16_t>(names[i].size()), names[i].data());
  std::array<xcb_atom_t, names.size()> atoms{};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto answer = reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
    atoms[i] = answer != nullptr ? answer->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  return Atoms{atoms[0], atoms[1], atoms[2], atoms[3], atoms[4]};
}

const xcb_screen_t* screen_number(const xcb_setup_t* setup, int number) {
  auto roots = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < number && roots.rem != 0; ++i) xcb_screen_next(&roots);
  return roots.rem != 0 ? roots.data : nullptr;
}

// The refresh rate of the RandR mode in use on the CRTC that holds the
// point (x, y) of the root window, else of the first CRTC in use.
double refresh_rate(xcb_connection_t* c, xcb_randr_get_screen_resources_current_cookie_t cookie,
                    int x, int y) {
  const auto resources = reply(xcb_randr_get_screen_resources_current_reply(c, cookie, nullptr));
  if (resources == nullptr) return 0;
  const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
  const int count = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
  std::vector<xcb_randr_get_crtc_info_cookie_t> cookies;
  cookies.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i)
    cookies.push_back(xcb_randr_get_crtc_info(c, crtcs[i], resources->config_timestamp));
  xcb_randr_mode_t mode = XCB_NONE;
  for (const auto& crtc_cookie : cookies) {
    const auto crtc = reply(xcb_randr_get_crtc_info_reply(c, crtc_cookie, nullptr));
    if (crtc == nullptr || crtc->mode == XCB_NONE) continue;
    const bool holds =
        x >= crtc->x && x < crtc->x + crtc->width && y >= crtc->y && y < crtc->y + crtc->height;
    if (mode == XCB_NONE || holds) mode = crtc->mode;
    if (holds) break;
  }
  const xcb_randr_mode_info_t* modes =
      xcb_randr_get_screen_resources_current_modes(resources.get());
  const int mode_count = xcb_randr_get_screen_resources_current_modes_length(resources.get());
  for (int i = 0; i < mode_count; ++i) {
    const xcb_randr_mode_info_t& info = modes[i];
    if (info.id != mode || info.htotal == 0 || info.vtotal == 0) continue;
    double rate =
        static_cast<double>(info.dot_clock) / (static_cast<double>(info.htotal) * info.vtotal);
    if ((info.mode_flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN) != 0) rate /= 2;
    if ((info.mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE) != 0) rate *= 2;
    return rate;
  }
  return 0;
}

class X11Display final : public Display, public KeySource {
 public:
  explicit X11Display(const Screen& screen) : screen_(screen) {}
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;
  ~X11Display() override {
    std::string ignored;
    if (c_ != nullptr) close(ignored);
  }

  // Opens the window.  On failure returns false with why set, and the
  // connection is closed.
  bool open(std::string& why) {
    int number = 0;
    c_ = window::connect_x(kOpenDeadline, &number, why);
    if (c_ == nullptr) return false;
    if (!create_window(number, why)) {
      xcb_disconnect(c_);
      c_ = nullptr;
      return false;
    }
    return true;
  }

  [[nodiscard]] std::uint32_t drawing_interval() const override { return kDrawingInterval; }

  void drawn() override {
    if (ended_ || Clock::now() < next_frame_) return;
    take_events();
    present(false);
  }

  [[nodiscard]] KeySource* key_source() override { return this; }

  [[nodiscard]] int fd() const override { return xcb_get_file_descriptor(c_); }

  // Until the first pump() the wait is 0, so that getch presents at once;
  // after it, getch sleeps until the connection has something.
  [[nodiscard]] int max_wait_ms() const override { return waiting_ ? -1 : 0; }

  bool pump() override {
    waiting_ = true;
    take_events();
    // Once the window is closed or the server gone, every wait ends at
    // once, as at the end of input.
    if (ended_) return true;
    if (keys_ > 0) {
      --keys_;
      return true;
    }
    present(false);
    return false;
  }

  bool close(std::string& why) override {
    const bool lost = lost_ || xcb_connection_has_error(c_) != 0;
    picture_.stop(!lost);
    // The server takes the window down with the connection.
    xcb_disconnect(c_);
    c_ = nullptr;
    if (!lost) return true;
    why = "x11: lost the connection to the X server (" + window::display_named() + ")";
    return false;
  }

 private:
  bool create_window(int number, std::string& why) {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    const xcb_screen_t* screen = screen_number(setup, number);
    if (screen == nullptr) {
      why = "no desktop display reachable (" + window::display_named() + ": no such screen)";
      return false;
    }
    x11::PixelFormat format;
    if (!x11::root_pixel_format(setup, screen, *screen_.palette, format, why)) return false;

    // Everything the window needs to know is asked for in two round trips.
    xcb_prefetch_extension_data(c_, &xcb_shm_id);
    xcb_prefetch_extension_data(c_, &xcb_randr_id);
    xcb_prefetch_maximum_request_length(c_);
    atoms_ = intern_atoms(c_);

    const xcb_window_t root = screen->root;
    const auto workarea_cookie =
        xcb_get_property(c_, 0, root, atoms_.net_workarea, XCB_ATOM_CARDINAL, 0, 4);
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c_, &xcb_shm_id);
    const bool has_shm = shm != nullptr && shm->present != 0;
    xcb_shm_query_version_cookie_t shm_cookie{};
    if (has_shm) shm_cookie = xcb_shm_query_version(c_);
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c_, &xcb_randr_id);
    const bool has_randr = randr != nullptr && randr->present != 0;
    if (has_randr) {
      randr_version_ = xcb_randr_query_version(c_, 1, 3);
      resources_ = xcb_randr_get_screen_resources_current(c_, root);
      asked_rate_ = true;
    }

    // The work area: the screen less the panels, when the desktop says.
    window::Rect usable{0, 0, screen->width_in_pixels, screen->height_in_pixels};
    if (const auto area = reply(xcb_get_property_reply(c_, workarea_cookie, nullptr));
        area != nullptr && area->format == 32 && xcb_get_property_value_length(area.get()) >= 16) {
      const auto* value = static_cast<const std::uint32_t*>(xcb_get_property_value(area.get()));
      usable = window::Rect{static_cast<int>(value[0]), static_cast<int>(value[1]),
                            static_cast<int>(value[2]), static_cast<int>(value[3])};
    }
    const int factor = window::fitting_factor(usable.width, usable.height);
    width_ = kScreenWidth * factor;
    height_ = kScreenHeight * factor;
    x_ = usable.x + std::max(0, (usable.width - width_) / 2);
    y_ = usable.y + std::max(0, (usable.height - height_) / 2);

    window_ = xcb_generate_id(c_);
    const std::array<std::uint32_t, 2> values = {
        screen->black_pixel,
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    // Not checked, which would cost a round trip: should the window not be
    // made, the errors its drawing meets end the wait, as for a window
    // destroyed.
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root, static_cast<std::int16_t>(x_),
                      static_cast<std::int16_t>(y_), static_cast<std::uint16_t>(width_),
                      static_cast<std::uint16_t>(height_), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values.data());
    gc_ = xcb_generate_id(c_);
    const std::uint32_t no_exposures = 0;
    xcb_create_gc(c_, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
    name_window(x_, y_);
    xcb_map_window(c_, window_);

    Reply<xcb_shm_query_version_reply_t> shm_version(nullptr, &std::free);
    if (has_shm) shm_version = reply(xcb_shm_query_version_reply(c_, shm_cookie, nullptr));
    picture_.start(c_, window_, gc_, format, shm_version.get());
    layout();
    xcb_flush(c_);
    if (xcb_connection_has_error(c_) != 0) {
      why = "no desktop display reachable (" + window::display_named() + ": the connection broke)";
      return false;
    }
    // The rate is read once the first picture is on its way; until then the
    // server paints the black background as the window maps: that is the
    // first frame, and the next is due a period later.
    next_frame_ = Clock::now() + period_;
    return true;
  }

  // The refresh period of the screen, from the RandR answers asked for when
  // the window opened (a round trip more for the CRTCs), else 60 Hz.
  void learn_refresh_period() {
    if (!asked_rate_) return;
    asked_rate_ = false;
    double hz = 0;
    const auto version = reply(xcb_randr_query_version_reply(c_, randr_version_, nullptr));
    if (version != nullptr && (version->major_version > 1 || version->minor_version >= 3)) {
      hz = refresh_rate(c_, resources_, x_ + width_ / 2, y_ + height_ / 2);
    } else {
      xcb_discard_reply(c_, resources_.sequence);
    }
    if (hz >= 1 && hz <= 1000)
      period_ =
          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
  }

  // The title (the program's name), the class, the position and size asked
  // for, and the window manager's close as a message rather than a kill.
  void name_window(int x, int y) {
    const std::string_view title = program_invocation_short_name;
    const auto length = static_cast<std::uint32_t>(title.size());
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        length, title.data());
    if (atoms_.net_wm_name != XCB_ATOM_NONE && atoms_.utf8_string != XCB_ATOM_NONE)
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atoms_.net_wm_name,
                          atoms_.utf8_string, 8, length, title.data());
    const std::string instance_and_class = std::string(title) + '\0' + std::string(title) + '\0';
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(instance_and_class.size()),
                        instance_and_class.data());
    if (atoms_.protocols != XCB_ATOM_NONE && atoms_.delete_window != XCB_ATOM_NONE)
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atoms_.protocols, XCB_ATOM_ATOM, 32,
                          1, &atoms_.delete_window);
    // WM_NORMAL_HINTS: the program's position and size (PPosition, PSize).
    std::array<std::uint32_t, 18> hints{};
    hints[0] = 4 | 8;
    hints[1] = static_cast<std::uint32_t>(x);
    hints[2] = static_cast<std::uint32_t>(y);
    hints[3] = static_cast<std::uint32_t>(width_);
    hints[4] = static_cast<std::uint32_t>(height_);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, static_cast<std::uint32_t>(hints.size()),
                        hints.data());
  }

  void layout() {
    target_ = window::place_screen(width_, height_);
    picture_.place(target_);
    repaint_ = true;
  }

  // Handles every event that has come, and notes a lost connection.
  void take_events() {
    if (lost_) return;
    while (xcb_generic_event_t* raw = xcb_poll_for_event(c_)) {
      const Reply<xcb_generic_event_t> event = reply(raw);
      take(*event);
    }
    if (xcb_connection_has_error(c_) != 0) {
      lost_ = true;
      ended_ = true;
    }
  }

  void take(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7F) {
      case 0: {
        const auto& error = reinterpret_cast<const xcb_generic_error_t&>(event);
        // Another client destroyed the window: every request on it fails.
        if (error.resource_id == window_ &&
            (error.error_code == XCB_WINDOW || error.error_code == XCB_DRAWABLE)) {
          destroyed_ = true;
          window_gone();
          return;
        }
        break;
      }
      case XCB_EXPOSE:
        if (reinterpret_cast<const xcb_expose_event_t&>(event).count == 0) repaint_ = true;
        return;
      case XCB_CONFIGURE_NOTIFY: {
        const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        if (configure.window == window_ &&
            (configure.width != width_ || configure.height != height_)) {
          width_ = configure.width;
          height_ = configure.height;
          layout();
        }
        return;
      }
      case XCB_KEY_PRESS:
        if (!ended_ &&
            keys_filter_.counts(c_, reinterpret_cast<const xcb_key_press_event_t&>(event).detail))
          ++keys_;
        return;
      case XCB_CLIENT_MESSAGE: {
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
        if (message.type == atoms_.protocols && message.format == 32 &&
            message.data.data32[0] == atoms_.delete_window)
          window_gone();
        return;
      }
      case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window == window_) {
          destroyed_ = true;
          window_gone();
        }
        return;
      case XCB_MAPPING_NOTIFY:
        if (reinterpret_cast<const xcb_mapping_notify_event_t&>(event).request ==
            XCB_MAPPING_KEYBOARD)
          keys_filter_.forget();
        return;
      default:
        break;
    }
    if (picture_.take(&event) == x11::Picture::Taken::kRepaint) repaint_ = true;
  }

  // The person closed the window, or it was destroyed: it ends getch, and
  // a window still there is taken off the screen at once.
  void window_gone() {
    if (ended_) return;
    ended_ = true;
    if (!destroyed_) {
      xcb_unmap_window(c_, window_);
      xcb_flush(c_);
    }
  }

  // Sends the rows that changed since the last frame, and every row when a
  // repaint is due (or always, with force).  While the server still reads
  // the last shared-memory frame, nothing is drawn: the frame stays due and
  // goes out once the server is done (its event wakes getch).
  void present(bool force) {
    if (ended_) return;
    if (picture_.busy()) {
      // Looked at again soon, not at every drawn().
      next_frame_ = Clock::now() + kBusyRetry;
      return;
    }
    const window::Rows changed = shown_.take_changes(screen_.pixels, target_);
    const bool whole = repaint_ || force;
    if (changed.count > 0 || whole) {
      picture_.show(shown_.data(), changed, whole);
      xcb_flush(c_);
    }
    repaint_ = false;
    learn_refresh_period();
    next_frame_ = Clock::now() + period_;
  }

  Screen screen_;
  // The indices the window shows, to find the rows that changed.
  window::ShownScreen shown_;

  xcb_connection_t* c_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_gcontext_t gc_ = 0;
  Atoms atoms_;
  x11::Picture picture_;
  x11::KeyFilter keys_filter_;
  int width_ = 0;
  int height_ = 0;
  window::Rect target_{};

  int x_ = 0;  // where the window was asked to be, on the root window
  int y_ = 0;
  bool asked_rate_ = false;  // the RandR answers below are still to be read
  xcb_randr_query_version_cookie_t randr_version_{};
  xcb_randr_get_screen_resources_current_cookie_t resources_{};
  Clock::duration period_ = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / kDefaultRefreshHz));
  Clock::time_point next_frame_{};
  int keys_ = 0;          // keys pressed in the window and not yet taken
  bool repaint_ = false;  // the window lost some of its contents
  bool waiting_ = false;  // getch has pumped at least once
  bool ended_ = false;    // the window was closed or destroyed, or the server went away
  bool destroyed_ = false;
  bool lost_ = false;  // the connection to the server is gone
};

std::unique_ptr<Display> open_x11(const crt16_module_host& /*host*/, std::string_view /*argument*/,
                                  const Screen& screen, std::string& why) {
  auto display = std::make_unique<X11Display>(screen);
  if (!display->open(why)) return nullptr;
  return display;
}

}  // namespace

}  // namespace crt16

CRT16_EXPORT_DISPLAY(crt16::open_x11)
