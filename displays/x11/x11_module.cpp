// The X11 display: the screen in a window of its own, drawn through XCB.
// Built as the module crt16-x11.so (displays/module/loader.h), so that only
// a program that shows a window loads XCB.  The window's set-up is
// x11_window.h; this file is its life: events and presenting.
//
// The window is 640x480 times the largest whole factor that fits the
// desktop's work area, titled after the program.  Inside it the screen is
// scaled by the largest whole factor that fits the size the window has (a
// window manager may give another than asked), centred; the window's
// background, which the server paints, is black around it.  Every screen
// pixel is a block of one exact palette colour (displays/window/frame.h),
// put into the window through shared memory or as images
// (x11_picture.h).
//
// The first picture goes once the window is mapped, which under a window
// manager comes after the manager has reparented it and given it its size
// (its ConfigureNotify comes first); until then drawing to it would be
// lost.  Each Expose repaints the rows it names, and a new size lays the
// screen out again and repaints it all.
//
// Pacing is the display core's (displays/core/pacer.h), at the refresh rate
// of the screen from RandR, else 60 Hz.  A frame sends
// only the rows that changed.  getch's first pump() presents what is there,
// so the picture is complete while the program waits.
//
// Keys: a key pressed in the window ends getch, and so does the window
// manager's close (WM_DELETE_WINDOW) or the window's destruction by another
// client.  getch sleeps on the connection's descriptor, so a key is felt at
// once, without polling; every pump() leaves XCB's queue empty, so that
// nothing waits there unseen while getch sleeps.
//
// Every wait on the server is bounded (x11_wait.h): one that stops
// answering or reading costs at most kOpenDeadline, and then ends getch as
// a lost connection does.  From then on nothing is sent to the server, and
// closing says what happened, in one line.  Nothing is ever written on the
// terminal.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/key_source.h"
#include "displays/core/display.h"
#include "displays/core/pacer.h"
#include "displays/core/screen.h"
#include "displays/core/shrink.h"
#include "displays/module/module_side.h"
#include "displays/window/frame.h"
#include "displays/x11/x11_keys.h"
#include "displays/x11/x11_picture.h"
#include "displays/x11/x11_window.h"
#include "displays/xcb/x_connect.h"
#include "displays/xcb/x_reply.h"
#include "displays/xcb/x_wait.h"

namespace crt16 {

namespace {

using x11::Clock;

// How soon drawn() looks again at a frame held back while the server still
// reads the last one.
constexpr auto kBusyRetry = std::chrono::milliseconds(1);

// Rows of the target that an Expose names, as a run.
window::Rows join(window::Rows a, window::Rows b) {
  if (a.count <= 0) return b;
  if (b.count <= 0) return a;
  const int first = std::min(a.first, b.first);
  return window::Rows{first, std::max(a.first + a.count, b.first + b.count) - first};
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
    const auto until = Clock::now() + kOpenDeadline;
    int number = 0;
    c_ = window::connect_x(kOpenDeadline, &number, why);
    if (c_ == nullptr) return false;
    if (!x11::create_window(c_, number, *screen_.palette, program_invocation_short_name, until,
                            window_, why)) {
      xcb_disconnect(c_);
      c_ = nullptr;
      return false;
    }
    width_ = window_.asked.width;
    height_ = window_.asked.height;
    keys_filter_.expect(window_.keymap, window_.min_keycode, window_.max_keycode);
    picture_.start(c_, window_.id, window_.gc, window_.format, window_.shm_version.get());
    layout();
    if (x11::flush_by(c_, until) != x11::Waited::kDone) {
      why = window::unanswered_why(kOpenDeadline);
      xcb_disconnect(c_);
      c_ = nullptr;
      return false;
    }
    // The server paints the black background as the window maps: that is
    // the first frame, and the next is due a period later (getch's first
    // pump presents at once), so no frame goes halfway through the drawing.
    pacer_.presented();
    return true;
  }

  [[nodiscard]] std::uint32_t drawing_interval() const override {
    return Pacer::drawing_interval();
  }

  void drawn() override {
    if (!pacer_.due()) return;
    take_events();
    present();
  }

  [[nodiscard]] KeySource* key_source() override { return this; }

  [[nodiscard]] int fd() const override { return xcb_get_file_descriptor(c_); }

  // Until the first pump() the wait is 0, so that getch presents at once;
  // after it, getch sleeps until the connection has something, or until a
  // frame held back is due.
  [[nodiscard]] int max_wait_ms() const override { return pacer_.max_wait_ms(held_ ? 1 : -1); }

  bool pump() override {
    pacer_.pumped();
    take_events();
    // Presenting may read replies, and with them events that XCB then keeps
    // queued where the descriptor no longer shows them: taken until none.
    for (int round = 0; round < 8 && !pacer_.ended() && keys_ == 0; ++round) {
      present();
      if (!take_events()) break;
    }
    // Once the window is closed or the server gone, every wait ends at
    // once, as at the end of input.
    if (pacer_.ended()) return true;
    if (keys_ > 0) {
      --keys_;
      return true;
    }
    return false;
  }

  bool close(std::string& why) override {
    const bool lost = lost_ || xcb_connection_has_error(c_) != 0;
    picture_.stop(!lost);
    // The server takes the window down with the connection.
    xcb_disconnect(c_);
    c_ = nullptr;
    if (stalled_) {
      why = window::stopped_answering_why(kOpenDeadline);
      return false;
    }
    if (!lost) return true;
    why = window::lost_why();
    return false;
  }

 private:
  [[nodiscard]] static Clock::time_point deadline() { return Clock::now() + kOpenDeadline; }

  // Where the screen goes in the window: at the largest whole scale that
  // fits both the window and the X screen, centred.  A window larger than
  // the screen (resized so by another client) shows it letterboxed on
  // black rather than scaled past what anyone sees, so the picture's buffer
  // never outgrows the screen.
  void layout() {
    const int width = std::min(width_, std::max(window_.screen_width, kScreenWidth));
    const int height = std::min(height_, std::max(window_.screen_height, kScreenHeight));
    target_ = window::place_screen(width, height);
    target_.x += (width_ - width) / 2;
    target_.y += (height_ - height) / 2;
    picture_.place(target_);
    repaint_ = true;
  }

  // A wait on the server that was not done: the server is gone or stalled,
  // and nothing more is sent to it.
  void gave_up(x11::Waited how) {
    if (how == x11::Waited::kDone) return;
    lost_ = true;
    stalled_ = how == x11::Waited::kLate;
    pacer_.end();
  }

  // Handles every event that has come, and notes a lost connection.  True
  // when there was at least one.
  bool take_events() {
    if (lost_) return false;
    bool any = false;
    while (xcb_generic_event_t* raw = xcb_poll_for_event(c_)) {
      const auto event = x11::owned(raw);
      take(*event);
      any = true;
    }
    if (xcb_connection_has_error(c_) != 0) {
      lost_ = true;
      pacer_.end();
    }
    return any;
  }

  void take(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7F) {
      case 0: {
        const auto& error = reinterpret_cast<const xcb_generic_error_t&>(event);
        // Another client destroyed the window: every request on it fails.
        if (error.resource_id == window_.id &&
            (error.error_code == XCB_WINDOW || error.error_code == XCB_DRAWABLE)) {
          destroyed_ = true;
          window_gone();
          return;
        }
        break;
      }
      case XCB_EXPOSE: {
        const auto& expose = reinterpret_cast<const xcb_expose_event_t&>(event);
        // Lost before the server drew the last whole frame (as when the
        // window maps: the frame goes once it is mapped, and the map's own
        // Expose comes after): that frame covers it.
        if (whole_sent_ && static_cast<std::int16_t>(expose.sequence - whole_sequence_) < 0) return;
        // The rows of the target the exposed rectangle crosses.
        const int top = std::max<int>(expose.y, target_.y) - target_.y;
        const int bottom =
            std::min<int>(expose.y + expose.height, target_.y + target_.height) - target_.y;
        if (bottom > top) exposed_ = join(exposed_, window::Rows{top, bottom - top});
        return;
      }
      case XCB_MAP_NOTIFY:
        if (reinterpret_cast<const xcb_map_notify_event_t&>(event).window == window_.id) {
          mapped_ = true;
          repaint_ = true;
        }
        return;
      case XCB_UNMAP_NOTIFY:
        if (reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window == window_.id)
          mapped_ = false;
        return;
      case XCB_CONFIGURE_NOTIFY: {
        const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        // A window manager's own (synthetic) notices may carry a size
        // already changed again; the server's real one always comes.
        if ((event.response_type & 0x80) == 0 && configure.window == window_.id &&
            (configure.width != width_ || configure.height != height_)) {
          width_ = configure.width;
          height_ = configure.height;
          layout();
        }
        return;
      }
      case XCB_KEY_PRESS:
        if (!pacer_.ended() &&
            keys_filter_.counts(c_, reinterpret_cast<const xcb_key_press_event_t&>(event).detail,
                                deadline()))
          ++keys_;
        return;
      case XCB_CLIENT_MESSAGE: {
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
        if (message.type == window_.atoms.wm_protocols && message.format == 32 &&
            message.data.data32[0] == window_.atoms.wm_delete_window)
          window_gone();
        return;
      }
      case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window == window_.id) {
          destroyed_ = true;
          window_gone();
        }
        return;
      case XCB_MAPPING_NOTIFY:
        if (reinterpret_cast<const xcb_mapping_notify_event_t&>(event).request ==
            XCB_MAPPING_KEYBOARD)
          keys_filter_.remap(c_);
        return;
      default:
        break;
    }
    if (picture_.take(&event) == x11::Picture::Taken::kRepaint) repaint_ = true;
  }

  // The person closed the window, or it was destroyed: it ends getch, and
  // a window still there is taken off the screen at once.
  void window_gone() {
    if (pacer_.ended()) return;
    pacer_.end();
    if (!destroyed_) {
      xcb_unmap_window(c_, window_.id);
      gave_up(x11::flush_by(c_, deadline()));
    }
  }

  // Sends the rows that changed since the last frame, the rows exposed, and
  // every row when a repaint is due.  Nothing goes before the window is
  // mapped.  While the server still reads the last shared-memory frame, or
  // cannot take more bytes yet, nothing is drawn: the frame stays due
  // (held_) and goes out once the server is ready, within the deadline.
  void present() {
    if (pacer_.ended() || !mapped_) return;
    if (picture_.busy() || x11::writable_by(c_, Clock::now()) != x11::Waited::kDone) {
      if (!held_) held_since_ = Clock::now();
      held_ = true;
      if (Clock::now() - held_since_ >= kOpenDeadline) gave_up(x11::Waited::kLate);
      pacer_.look_again_after(kBusyRetry);
      return;
    }
    held_ = false;
    window::Rows changed = shown_.take_changes(screen_.pixels, target_);
    // Smaller than the screen (a desktop smaller than 640x480): the core's
    // shrink, which keeps one-pixel lines and the text, made again whole
    // whenever anything changed.
    if (target_.width < kScreenWidth || target_.height < kScreenHeight) {
      if (changed.count > 0 || repaint_ || shrunk_.empty()) {
        shrunk_ = shrink_screen(screen_, target_.width, target_.height);
        changed = window::Rows{0, target_.height};
      }
      picture_.use_shrunk(shrunk_.data());
    } else {
      shrunk_.clear();
      picture_.use_shrunk(nullptr);
    }
    const window::Rows send = repaint_ ? window::Rows{0, target_.height} : join(changed, exposed_);
    if (send.count > 0 || repaint_) {
      gave_up(picture_.show(shown_.data(), changed, send, deadline()));
      if (send.first == 0 && send.count >= target_.height) {
        whole_sent_ = true;
        whole_sequence_ = picture_.last_sequence();
      }
      if (!pacer_.ended()) gave_up(x11::flush_by(c_, deadline()));
    }
    repaint_ = false;
    exposed_ = {};
    if (!period_known_ && !pacer_.ended()) {
      period_known_ = true;
      pacer_.set_refresh_rate(x11::refresh_rate(c_, window_, deadline()));
      if (xcb_connection_has_error(c_) != 0) gave_up(x11::Waited::kBroken);
    }
    pacer_.presented();
  }

  Screen screen_;
  // The indices the window shows, to find the rows that changed.
  window::ShownScreen shown_;

  xcb_connection_t* c_ = nullptr;
  x11::Window window_;
  x11::Picture picture_;
  x11::KeyFilter keys_filter_;
  int width_ = 0;  // the window's size, as last given
  int height_ = 0;
  window::Rect target_{};
  window::Rows exposed_{};            // target rows exposed since the last frame
  std::vector<std::uint8_t> shrunk_;  // the screen shrunk to target_, when smaller
  bool whole_sent_ = false;           // a whole frame has gone, the last in request whole_sequence_
  std::uint16_t whole_sequence_ = 0;

  Pacer pacer_;
  bool period_known_ = false;  // the refresh rate has been asked
  Clock::time_point held_since_{};
  int keys_ = 0;          // keys pressed in the window and not yet taken
  bool mapped_ = false;   // the window is on the screen: drawing shows
  bool repaint_ = false;  // the window lost all of its contents
  bool held_ = false;     // a frame is due and waits for the server
  bool destroyed_ = false;
  bool lost_ = false;     // the connection to the server is gone, or given up on
  bool stalled_ = false;  // given up on: it took longer than the deadline
};

std::unique_ptr<Display> open_x11(std::string_view /*argument*/, const Screen& screen,
                                  std::string& why) {
  auto display = std::make_unique<X11Display>(screen);
  if (!display->open(why)) return nullptr;
  return display;
}

}  // namespace

}  // namespace crt16

CRT16_EXPORT_DISPLAY(crt16::open_x11)
