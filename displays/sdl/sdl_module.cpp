// The window display: the screen in a desktop window, through SDL2.  Built
// as the module crt16-sdl.so (displays/module/loader.h), so that only a
// program that shows a window loads SDL.
//
// The window is 640x480 times the largest whole factor that fits the
// desktop's usable area.  Inside it the screen is scaled by the largest whole
// factor that fits, centred on black, with nearest-neighbour sampling: every
// screen pixel is a square of one exact palette colour.  The frame goes
// through a streaming texture filled from the palette indices by a
// 16-entry table.
//
// Pacing: the layer calls drawn() every kDrawingInterval drawing calls; it
// reads the clock and presents only when a refresh period of the desktop has
// passed since the last frame, so drawing pays a clock read per 2048
// calls and at most one frame per period.  A frame uploads only the rows
// that changed.  getch's first pump() presents what is there, so the picture
// is complete while the program waits; expose and resize repaint.
//
// Keys: a key pressed in the window ends getch, and so does closing the
// window (or its destruction by another client), through the key source.
//
// Quiet: SDL installs no signal handlers, logs nothing, does not stop the
// screensaver, and may use only the x11 and wayland video drivers (never the
// invisible offscreen one or KMSDRM on a console).  While SDL starts and
// stops, standard error, usually the terminal the program runs in, goes to
// a memory file: Xlib, Mesa and libwayland write their complaints straight
// there.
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

#include "base/key_source.h"
#include "displays/module/module_side.h"
#include "displays/sdl/sdl_x11.h"
#include "graphics/display.h"
#include "graphics/screen.h"

namespace crt16 {

namespace {

using Clock = std::chrono::steady_clock;

// Drawing calls between two looks at the clock.  A clock read costs about
// 30 ns and a putpixel 2 ns, so a look every 2048 calls adds under 1% to
// pixel drawing; the slowest call, clearing the screen, takes about 6 us, so
// even 2048 of those in a row come to less than a refresh period.
constexpr std::uint32_t kDrawingInterval = 2048;

// How long getch sleeps between two looks at the window's events: short
// enough that a key in the window is felt at once.
constexpr int kEventWaitMs = 10;

// The refresh rate when the desktop does not tell.
constexpr int kDefaultRefreshHz = 60;

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// The video drivers worth trying: x11 when DISPLAY is set, then wayland when
// WAYLAND_DISPLAY is set and libwayland can find its socket (without
// XDG_RUNTIME_DIR it complains on standard error before failing).
std::string video_drivers() {
  std::string drivers;
  if (is_set("DISPLAY")) drivers = "x11";
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland != nullptr && *wayland != '\0' && (wayland[0] == '/' || is_set("XDG_RUNTIME_DIR")))
    drivers += drivers.empty() ? "wayland" : ",wayland";
  return drivers;
}

void discard_log(void* /*data*/, int /*category*/, SDL_LogPriority /*priority*/,
                 const char* /*message*/) {}

bool is_modifier(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_MODE:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

// Standard error goes to a memory file for the life of the object, and
// comes back after.  What was written there is kept for a failure message.
class QuietStderr {
 public:
  QuietStderr() {
    saved_ = dup(STDERR_FILENO);
    if (saved_ < 0) return;  // standard error is closed: nothing to protect
    capture_ = memfd_create("crt16-window-stderr", MFD_CLOEXEC);
    if (capture_ < 0 || dup2(capture_, STDERR_FILENO) < 0) {
      if (capture_ >= 0) ::close(capture_);
      capture_ = -1;
      ::close(saved_);
      saved_ = -1;
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    ::close(capture_);
  }

  // The first line written so far, without its end; empty when none.
  [[nodiscard]] std::string first_line() const {
    if (capture_ < 0) return {};
    std::array<char, 200> text{};
    const ssize_t n = pread(capture_, text.data(), text.size(), 0);
    if (n <= 0) return {};
    std::string line(text.data(), static_cast<std::size_t>(n));
    if (const std::size_t end = line.find('\n'); end != std::string::npos) line.resize(end);
    return line;
  }

 private:
  int saved_ = -1;
  int capture_ = -1;
};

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
  explicit WindowDisplay(const Screen& screen) : screen_(screen) {
    for (std::size_t i = 0; i < colours_.size(); ++i) {
      const Rgb& c = (*screen.palette)[i];
      colours_[i] = 0xFF000000U | static_cast<std::uint32_t>(c.r) << 16 |
                    static_cast<std::uint32_t>(c.g) << 8 | c.b;
    }
    // No index is 255, so the first frame uploads every row.
    shown_->fill(0xFF);
  }
  WindowDisplay(const WindowDisplay&) = delete;
  WindowDisplay& operator=(const WindowDisplay&) = delete;
  ~WindowDisplay() override {
    std::string ignored;
    if (window_ != nullptr) close(ignored);
  }

  // Opens the window, presents the cleared screen once and starts the
  // clock.  On failure returns false with why set; SDL is then shut down.
  bool open(std::string& why) {
    const std::string drivers = video_drivers();
    if (drivers.empty()) {
      why = "no desktop display reachable (neither DISPLAY nor WAYLAND_DISPLAY is set)";
      return false;
    }
    SDL_LogSetOutputFunction(discard_log, nullptr);
    // Over SDL_VIDEODRIVER and SDL_NO_SIGNAL_HANDLERS in the environment too:
    // another driver could show nothing, or take over a console.
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");

    const QuietStderr quiet;
    SdlSession session;
    window_x11::catch_errors();
    session.active = true;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      why = "no desktop display reachable (" + display_prefix() + SDL_GetError() + ")";
      return false;
    }
    // Only keys and the window's own events are used; the rest would pile
    // up in SDL's queue while the program draws.
    for (const Uint32 type :
         {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL, SDL_KEYUP,
          SDL_TEXTINPUT, SDL_TEXTEDITING, SDL_KEYMAPCHANGED})
      SDL_EventState(type, SDL_IGNORE);
    SDL_StopTextInput();

    const int factor = desktop_factor();
    window_ =
        SDL_CreateWindow(program_invocation_short_name, SDL_WINDOWPOS_CENTERED,
                         SDL_WINDOWPOS_CENTERED, kScreenWidth * factor, kScreenHeight * factor,
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ != nullptr)
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   kScreenWidth, kScreenHeight);
    if (texture_ == nullptr) {
      const std::string said = quiet.first_line();
      why = std::string("cannot open a window: ") + SDL_GetError() +
            (said.empty() ? "" : " (" + said + ")");
      destroy_window();
      return false;
    }
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    window_x11::watch(window_);
    period_ = refresh_period();
    layout();
    // The first frame costs the most (the renderer compiles its shaders);
    // it is paid here, before the program draws.
    present(true);
    session.active = false;
    return true;
  }

  [[nodiscard]] std::uint32_t drawing_interval() const override { return kDrawingInterval; }

  void drawn() override {
    if (Clock::now() < next_frame_) return;
    SDL_PumpEvents();
    // Only the window's own events: keys and quit stay queued for getch.
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_SYSWMEVENT) == 1)
      handle_window_event(event);
    present(false);
  }

  [[nodiscard]] KeySource* key_source() override { return this; }

  // Until the first pump() the wait is 0, so that getch presents at once.
  [[nodiscard]] int max_wait_ms() const override { return waiting_ ? kEventWaitMs : 0; }

  bool pump() override {
    waiting_ = true;
    SDL_Event event;
    while (!ended_ && SDL_PollEvent(&event) == 1) {
      switch (event.type) {
        case SDL_KEYDOWN:
          if (!is_modifier(event.key.keysym.scancode)) return true;
          break;
        case SDL_QUIT:
          window_gone();
          break;
        default:
          handle_window_event(event);
          break;
      }
    }
    if (window_x11::lost()) window_gone();
    // Once the window is closed, every wait ends at once, as at the end of
    // input.
    if (ended_) return true;
    present(false);
    return false;
  }

  bool close(std::string& /*why*/) override {
    const QuietStderr quiet;
    destroy_window();
    SDL_Quit();
    window_x11::release_errors();
    return true;
  }

 private:
  static std::string display_prefix() {
    std::string named;
    if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != '\0')
      named = std::string("DISPLAY=") + display + ": ";
    return named;
  }

  // The largest whole factor by which the screen fits the usable area of the
  // desktop (without the taskbar and panels), at least 1.
  static int desktop_factor() {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return std::max(1, std::min(usable.w / kScreenWidth, usable.h / kScreenHeight));
  }

  [[nodiscard]] Clock::duration refresh_period() const {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    int hz = kDefaultRefreshHz;
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
      hz = mode.refresh_rate;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / hz;
  }

  // Where the screen goes in the window's drawable (larger than the window
  // on a HiDPI desktop): the largest whole factor that fits, centred; in a
  // window smaller than the screen, as large as fits with its shape kept.
  void layout() {
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return;
    const int factor = std::min(width / kScreenWidth, height / kScreenHeight);
    int w = kScreenWidth * factor;
    int h = kScreenHeight * factor;
    if (factor == 0) {
      w = std::min(width, height * kScreenWidth / kScreenHeight);
      h = w * kScreenHeight / kScreenWidth;
    }
    target_ = SDL_Rect{(width - w) / 2, (height - h) / 2, w, h};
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
        layout();
        repaint_ = true;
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
    if (ended_) return;
    ended_ = true;
    if (!window_x11::lost()) SDL_HideWindow(window_);
  }

  // Uploads the rows that changed since the last frame and presents, when
  // something changed or a repaint is due (or always, with force).
  void present(bool force) {
    if (ended_) return;
    const std::uint8_t* now = screen_.pixels;
    std::uint8_t* shown = shown_->data();
    int first = -1;
    int last = -1;
    for (int row = 0; row < kScreenHeight; ++row) {
      const std::size_t at = static_cast<std::size_t>(row) * kScreenWidth;
      if (std::memcmp(now + at, shown + at, kScreenWidth) != 0) {
        if (first < 0) first = row;
        last = row;
      }
    }
    if (first >= 0) upload(first, last);
    if (first >= 0 || repaint_ || force) {
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0xFF);
      SDL_RenderClear(renderer_);
      SDL_RenderCopy(renderer_, texture_, nullptr, &target_);
      SDL_RenderPresent(renderer_);
      repaint_ = false;
    }
    next_frame_ = Clock::now() + period_;
  }

  // Rows first..last of the screen into the texture, through the palette
  // table, and into shown_.
  void upload(int first, int last) {
    const SDL_Rect rows{0, first, kScreenWidth, last - first + 1};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, &rows, &pixels, &pitch) != 0) return;
    for (int row = first; row <= last; ++row) {
      const std::size_t at = static_cast<std::size_t>(row) * kScreenWidth;
      const std::uint8_t* from = screen_.pixels + at;
      auto* to = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) +
                                                  static_cast<std::ptrdiff_t>(row - first) * pitch);
      for (int x = 0; x < kScreenWidth; ++x) to[x] = colours_[from[x] & 0x0F];
      std::memcpy(shown_->data() + at, from, kScreenWidth);
    }
    SDL_UnlockTexture(texture_);
  }

  void destroy_window() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
  }

  Screen screen_;
  std::array<std::uint32_t, kColours> colours_{};
  // The indices the window shows, to find the rows that changed.
  std::unique_ptr<std::array<std::uint8_t, kScreenPixels>> shown_ =
      std::make_unique<std::array<std::uint8_t, kScreenPixels>>();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Rect target_{0, 0, kScreenWidth, kScreenHeight};

  Clock::duration period_{};
  Clock::time_point next_frame_{};
  bool repaint_ = false;
  bool waiting_ = false;  // getch has pumped at least once
  bool ended_ = false;    // the window was closed or destroyed
};

std::unique_ptr<Display> open_window(const crt16_module_host& /*host*/,
                                     std::string_view /*argument*/, const Screen& screen,
                                     std::string& why) {
  auto display = std::make_unique<WindowDisplay>(screen);
  if (!display->open(why)) return nullptr;
  return display;
}

}  // namespace

}  // namespace crt16

CRT16_EXPORT_DISPLAY(crt16::open_window)
