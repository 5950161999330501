// The SDL display: the screen in a desktop window, through SDL2, for
// desktops the X11 display cannot reach (Wayland alone) and as its
// fallback.  Built as the module crt16-sdl.so (displays/module/loader.h), so
// that only a program that shows a window loads SDL.
//
// The window is 640x480 times the largest whole factor that fits the
// desktop's usable area, placed there, never larger than the usable area
// nor the screen; on a desktop smaller than 640x480 as large as fits, with
// the screen shrunk by the display core's shrink (displays/core/shrink.h),
// which keeps one-pixel lines and the caption.  Inside it the screen is scaled by the largest whole
// factor that fits, centred on black, with nearest-neighbour sampling: every
// screen pixel is a square of one exact palette colour
// (displays/window/frame.h).  The frame is drawn into SDL's window surface,
// without GL: with framebuffer acceleration off SDL neither probes nor loads
// a GL driver, and starts in a fraction of the time.
//
// Pacing is the display core's (displays/core/pacer.h), at the desktop's
// refresh rate, else 60 Hz.  A frame draws and shows only the rows that
// changed.  getch's first pump() presents what is there, so the
// picture is complete while the program waits; expose and resize repaint.
//
// Keys: a key pressed in the window ends getch, and so does closing the
// window (or its destruction by another client), through the key source.
// So does losing the X server: from then on SDL is not called again
// (sdl_x11.h).
//
// Quiet: SDL installs no signal handlers, logs nothing, does not stop the
// screensaver, and may use only the x11 and wayland video drivers (never the
// invisible offscreen one or KMSDRM on a console).  While SDL starts and
// stops, standard error, usually the terminal the program runs in, goes to
// a memory file: Xlib and libwayland write their complaints straight there.
#include <SDL.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/environment.h"
#include "base/key_source.h"
#include "displays/core/display.h"
#include "displays/core/pacer.h"
#include "displays/core/screen.h"
#include "displays/core/shrink.h"
#include "displays/core/unreachable.h"
#include "displays/module/module_side.h"
#include "displays/sdl/sdl_keys.h"
#include "displays/sdl/sdl_x11.h"
#include "displays/window/captured_stderr.h"
#include "displays/window/frame.h"
#include "displays/window/modifier_keys.h"
#include "displays/xcb/x_connect.h"
#include "displays/xcb/x_wait.h"

namespace crt16 {

namespace {

// How long getch sleeps between two looks at the window's events: short
// enough that a key in the window is felt at once.
constexpr int kEventWaitMs = 10;

// The video drivers worth trying: x11 when DISPLAY is set, then wayland when
// WAYLAND_DISPLAY is set and libwayland can find its socket (without
// XDG_RUNTIME_DIR it complains on standard error before failing).
std::string video_drivers() {
  std::string drivers;
  if (environment_set("DISPLAY")) drivers = "x11";
  const char* wayland = environment_value("WAYLAND_DISPLAY");
  if (wayland != nullptr && (wayland[0] == '/' || environment_set("XDG_RUNTIME_DIR")))
    drivers += drivers.empty() ? "wayland" : ",wayland";
  return drivers;
}

// Whether the root visual of screen number `number` is TrueColor.
bool root_is_true_colour(xcb_connection_t* c, int number) {
  auto roots = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < number && roots.rem != 0; ++i) xcb_screen_next(&roots);
  if (roots.rem == 0) return false;
  const xcb_screen_t* screen = roots.data;
  for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem != 0;
       xcb_depth_next(&depths)) {
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem != 0;
         xcb_visualtype_next(&visuals)) {
      if (visuals.data->visual_id == screen->root_visual)
        return visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR;
    }
  }
  return false;
}

void discard_log(void* /*data*/, int /*category*/, SDL_LogPriority /*priority*/,
                 const char* /*message*/) {}

// Whether an SDL key press counts, by the window displays' one rule
// (displays/window/modifier_keys.h) on SDL's scancode named as a keysym.
// On X11 the raw presses are read instead (sdl_x11.h).
bool key_counts(const SDL_KeyboardEvent& key) {
  return !window_x11::reads_keys() && window::key_counts(sdl_keysym(key.keysym.scancode));
}

// Shuts SDL down on every way out of open() that does not hand the window on.
struct SdlSession {
  bool active = false;
  ~SdlSession() {
    if (active) {
      SDL_Quit();
      window_x11::release_errors();
    }
  }
};

class WindowDisplay final : public Display, public KeySource {
 public:
  explicit WindowDisplay(const Screen& screen) : screen_(screen) {}
  WindowDisplay(const WindowDisplay&) = delete;
  WindowDisplay& operator=(const WindowDisplay&) = delete;
  ~WindowDisplay() override {
    std::string ignored;
    if (window_ != nullptr) close(ignored);
  }

  // Opens the window and starts the clock.  On failure returns false with
  // why set; SDL is then shut down.
  bool open(std::string& why) {
    std::string drivers = video_drivers();
    if (drivers.empty()) {
      why = std::string(kNoDesktop);
      return false;
    }
    // SDL's own connection has no deadline: an X server that accepts and
    // never answers would hold it forever.  A connection of ours, with one,
    // tries the server first (its handshake and a round trip), and stays
    // open while SDL connects, so that a server that resets when its last
    // client goes has no reason to; later, a round trip on it under the
    // same deadline comes before each call into SDL that waits for the
    // server (answers()).
    XProbe& probe = probe_;
    if (drivers.starts_with("x11")) {
      std::string x_why;
      probe.connection = window::connect_x(kOpenDeadline, &probe.screen, x_why);
      if (probe.connection == nullptr) {
        if (drivers == "x11") {
          why = x_why;
          return false;
        }
        drivers = "wayland";
      } else if (!root_is_true_colour(probe.connection, probe.screen)) {
        // SDL's window surface takes a DirectColor visual for TrueColor and
        // shows the palette in the wrong colours there.
        why = "the X screen's visual is not TrueColor (SDL would show wrong colours there)";
        return false;
      }
    }
    SDL_LogSetOutputFunction(discard_log, nullptr);
    // Over SDL_VIDEODRIVER and SDL_NO_SIGNAL_HANDLERS in the environment too:
    // another driver could show nothing, or take over a console.  The
    // window surface without GL: SDL would otherwise load Mesa for it.
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");

    const window::CapturedStderr quiet;
    SdlSession session;
    window_x11::catch_errors();
    session.active = true;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      why = unreachable(display_prefix() + SDL_GetError());
      return false;
    }
    // The window surface without GL on X11: SDL would otherwise load Mesa
    // for it.  Not on Wayland, where SDL 2.26 then gives no surface at all
    // (and no error), and makes it through EGL instead.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool on_x11 = driver != nullptr && std::string_view(driver) == "x11";
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, on_x11 ? "0" : nullptr,
                            SDL_HINT_OVERRIDE);
    if (!on_x11) probe.close();
    // Only keys and the window's own events are used; the rest would pile
    // up in SDL's queue while the program draws.
    for (const Uint32 type :
         {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL, SDL_KEYUP,
          SDL_TEXTINPUT, SDL_TEXTEDITING, SDL_KEYMAPCHANGED})
      SDL_EventState(type, SDL_IGNORE);
    SDL_StopTextInput();

    const window::Rect placed = desktop_placement();
    window_ = SDL_CreateWindow(program_invocation_short_name, placed.x, placed.y, placed.width,
                               placed.height, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr || !take_surface()) {
      const std::string said = quiet.first_line();
      why = std::string("cannot open a window: ") +
            (window_ == nullptr ? SDL_GetError() : surface_why_) +
            (said.empty() ? "" : " (" + said + ")");
      destroy_window();
      return false;
    }
    window_x11::watch(window_);
    pacer_.set_refresh_rate(refresh_rate());
    pacer_.presented();
    session.active = false;
    return true;
  }

  [[nodiscard]] std::uint32_t drawing_interval() const override {
    return Pacer::drawing_interval();
  }

  void drawn() override {
    if (!pacer_.due()) return;
    if (window_x11::connection_lost()) {
      pacer_.end();
      return;
    }
    SDL_PumpEvents();
    // Only the window's own events: keys and quit stay queued for getch.
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_SYSWMEVENT) == 1)
      handle_window_event(event);
    present(false);
  }

  [[nodiscard]] KeySource* key_source() override { return this; }

  // Until the first pump() the wait is 0, so that getch presents at once.
  [[nodiscard]] int max_wait_ms() const override { return pacer_.max_wait_ms(kEventWaitMs); }

  bool pump() override {
    pacer_.pumped();
    SDL_Event event;
    while (!pacer_.ended() && !window_x11::connection_lost() && SDL_PollEvent(&event) == 1) {
      switch (event.type) {
        case SDL_KEYDOWN:
          if (key_counts(event.key)) return true;
          break;
        case SDL_QUIT:
          window_gone();
          break;
        default:
          handle_window_event(event);
          break;
      }
    }
    if (window_x11::connection_lost()) pacer_.end();
    if (window_x11::lost()) window_gone();
    if (!pacer_.ended() && window_x11::take_key()) return true;
    // Once the window is closed, every wait ends at once, as at the end of
    // input.
    if (pacer_.ended()) return true;
    present(false);
    return false;
  }

  bool close(std::string& why) override {
    if (!window_x11::connection_lost() && !answers()) {
      // SDL would wait for the server's answers, forever: it is left as it
      // is, with its connection.
      window_ = nullptr;
      window_x11::release_errors();
      why = window::stopped_answering_why(kOpenDeadline);
      return false;
    }
    if (window_x11::connection_lost()) {
      // Whatever SDL would do now talks to the dead connection, and some of
      // it waits there for an answer forever: SDL is left as it is.
      window_ = nullptr;
      window_x11::release_errors();
      why = window::lost_why();
      return false;
    }
    const window::CapturedStderr quiet;
    destroy_window();
    SDL_Quit();
    window_x11::release_errors();
    probe_.close();
    if (!failed_why_.empty()) {
      why = failed_why_;
      return false;
    }
    return true;
  }

 private:
  // A connection to the X server of our own, closed when it is no longer
  // needed.
  struct XProbe {
    xcb_connection_t* connection = nullptr;
    int screen = 0;
    XProbe() = default;
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;
    ~XProbe() { close(); }
    // A round trip, no longer than kOpenDeadline: false when the server
    // did not answer in time, or the connection broke.
    [[nodiscard]] bool answers() const {
      if (connection == nullptr) return true;
      void* reply = nullptr;
      const window::Waited how =
          window::reply_by(connection, xcb_get_input_focus(connection).sequence,
                           window::Clock::now() + kOpenDeadline, &reply);
      std::free(reply);
      return how == window::Waited::kDone;
    }
    void close() {
      if (connection != nullptr) xcb_disconnect(connection);
      connection = nullptr;
    }
  };

  static std::string display_prefix() {
    std::string named;
    if (environment_set("DISPLAY")) named = window::display_named() + ": ";
    return named;
  }

  // Where the window goes: as the X11 display places its own
  // (displays/window/frame.h), on the first screen SDL knows, in the usable
  // area of the desktop (without the taskbar and panels) when it makes
  // sense: never larger than either, and on a desktop smaller than 640x480
  // as large as fits.  640x480, centred, when SDL knows no screen.
  static window::Rect desktop_placement() {
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(0, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0)
      return window::Rect{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth,
                          kScreenHeight};
    SDL_Rect usable{};
    const bool has_usable = SDL_GetDisplayUsableBounds(0, &usable) == 0;
    const window::Rect work{usable.x - bounds.x, usable.y - bounds.y, usable.w, usable.h};
    window::Rect placed =
        window::window_placement(bounds.w, bounds.h, has_usable ? &work : nullptr, {});
    placed.x += bounds.x;
    placed.y += bounds.y;
    return placed;
  }

  // The desktop's refresh rate in Hz, 0 when it does not tell.
  [[nodiscard]] double refresh_rate() const {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
      return mode.refresh_rate;
    return 0;
  }

  // The window's surface, after opening and after every resize: its pixel
  // format's palette colours, the place of the screen in it, black around,
  // and everything to be drawn again.  False with surface_why_ set when SDL
  // gives no surface, or one of a format not drawn here.
  bool take_surface() {
    surface_ = SDL_GetWindowSurface(window_);
    if (surface_ == nullptr) {
      surface_why_ = SDL_GetError();
      return false;
    }
    const int bytes = surface_->format->BytesPerPixel;
    if (bytes != 2 && bytes != 4) {
      surface_why_ = "a window surface of " + std::to_string(bytes) + " bytes a pixel";
      surface_ = nullptr;
      return false;
    }
    for (std::size_t i = 0; i < colours_.size(); ++i) {
      const Rgb& c = (*screen_.palette)[i];
      colours_[i] = SDL_MapRGB(surface_->format, c.r, c.g, c.b);
    }
    target_ = window::place_screen(surface_->w, surface_->h);
    // Black around the screen, which is drawn over in full next.
    const window::Rect& t = target_;
    const std::array<SDL_Rect, 4> around = {
        SDL_Rect{0, 0, surface_->w, t.y},
        SDL_Rect{0, t.y + t.height, surface_->w, surface_->h - t.y - t.height},
        SDL_Rect{0, t.y, t.x, t.height},
        SDL_Rect{t.x + t.width, t.y, surface_->w - t.x - t.width, t.height}};
    SDL_FillRects(surface_, around.data(), static_cast<int>(around.size()),
                  SDL_MapRGB(surface_->format, 0, 0, 0));
    redraw_ = true;
    repaint_ = true;
    return true;
  }

  void handle_window_event(const SDL_Event& event) {
    if (event.type == SDL_SYSWMEVENT) {
      if (window_x11::destroyed(event)) window_gone();
      return;
    }
    if (event.type != SDL_WINDOWEVENT) return;
    switch (event.window.event) {
      case SDL_WINDOWEVENT_EXPOSED:
        repaint_ = true;
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        // SDL's surface is as large as the window: one it cannot make (a
        // window resized past what memory holds) ends the wait, and closing
        // says so, never silently.
        // A window larger than the desktop's screen (resized so by another
        // client) is given the screen's size back before SDL makes a
        // surface as large as the window for it.
        if (SDL_Rect bounds{};
            SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds) == 0 &&
            bounds.w > 0 && bounds.h > 0 &&
            (event.window.data1 > bounds.w || event.window.data2 > bounds.h)) {
          surface_ = nullptr;
          SDL_SetWindowSize(window_, std::min(event.window.data1, bounds.w),
                            std::min(event.window.data2, bounds.h));
          break;
        }
        if (!take_surface()) {
          const std::string said = surface_why_.empty() ? "no reason given" : surface_why_;
          failed_why_ = "cannot draw the window at " + std::to_string(event.window.data1) + "x" +
                        std::to_string(event.window.data2) + " (" + said + ")";
          window_gone();
        }
        break;
      case SDL_WINDOWEVENT_CLOSE:
        window_gone();
        break;
      default:
        break;
    }
  }

  // The person closed the window, or it was destroyed: it ends getch, and
  // a window still there is hidden at once.
  void window_gone() {
    if (pacer_.ended()) return;
    pacer_.end();
    if (!window_x11::lost() && !window_x11::connection_lost()) SDL_HideWindow(window_);
  }

  // Draws the rows that changed since the last frame into the window
  // surface and shows them, or the whole surface when a repaint is due.
  void present(bool force) {
    if (pacer_.ended() || surface_ == nullptr) return;
    const window::Rows taken = shown_.take_changes(screen_.pixels, target_);
    window::Rows changed = redraw_ ? window::Rows{0, target_.height} : taken;
    // Smaller than the screen (a desktop smaller than 640x480): the core's
    // shrink, which keeps one-pixel lines and the text, made again whole
    // whenever anything changed.
    if (target_.width < kScreenWidth || target_.height < kScreenHeight) {
      if (changed.count > 0 || shrunk_.empty()) {
        shrunk_ = shrink_screen(screen_, target_.width, target_.height);
        changed = window::Rows{0, target_.height};
      }
    } else {
      shrunk_.clear();
    }
    if (changed.count > 0) draw(changed);
    redraw_ = false;
    // Showing waits for the X server (SDL syncs): not on one that stopped
    // answering, which ends the wait instead.
    if ((repaint_ || force || changed.count > 0) && !answers()) {
      pacer_.end();
      return;
    }
    if (repaint_ || force) {
      SDL_UpdateWindowSurface(window_);
    } else if (changed.count > 0) {
      const SDL_Rect rows{target_.x, target_.y + changed.first, target_.width, changed.count};
      SDL_UpdateWindowSurfaceRects(window_, &rows, 1);
    }
    repaint_ = false;
    pacer_.presented();
  }

  void draw(window::Rows rows) {
    if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return;
    const int bytes = surface_->format->BytesPerPixel;
    auto* pixels = static_cast<std::uint8_t*>(surface_->pixels) +
                   static_cast<std::ptrdiff_t>(target_.y + rows.first) * surface_->pitch +
                   static_cast<std::ptrdiff_t>(target_.x) * bytes;
    window::draw_rows(shown_.data(), target_, rows, colours_, bytes, pixels, surface_->pitch,
                      shrunk_.empty() ? nullptr : shrunk_.data());
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
  }

  void destroy_window() {
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    surface_ = nullptr;
  }

  Screen screen_;
  window::PixelTable colours_{};
  // The indices the window shows, to find the rows that changed.
  window::ShownScreen shown_;
  std::vector<std::uint8_t> shrunk_;  // the screen shrunk to target_, when smaller

  // Whether the X server answers, when SDL runs on X11 (true elsewhere).
  [[nodiscard]] bool answers() const { return probe_.answers(); }

  XProbe probe_;
  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;  // the window's, owned by SDL
  std::string surface_why_;
  std::string failed_why_;  // why the window ended on its own, for close()
  window::Rect target_{};

  Pacer pacer_;
  bool redraw_ = false;   // the surface is new: every row is drawn again
  bool repaint_ = false;  // the window lost some of its contents
};

std::unique_ptr<Display> open_window(std::string_view /*argument*/, const Screen& screen,
                                     std::string& why) {
  auto display = std::make_unique<WindowDisplay>(screen);
  if (!display->open(why)) return nullptr;
  return display;
}

}  // namespace

}  // namespace crt16

CRT16_EXPORT_DISPLAY(crt16::open_window)
