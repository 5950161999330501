// Every display this build can show the screen on, one line each.  A
// display's folder builds only when the libraries it needs are found; its
// CMake file then defines CRT16_HAVE_NAME for this file (displays/
// CMakeLists.txt), and its line here is compiled in.
//
// The rank says which display is tried first when CRT16_DISPLAY is unset:
// of those whose usable_unasked says yes, the lowest.  The Wayland, X11 and
// SDL displays live in the modules crt16-NAME.so (displays/module/), loaded
// only when chosen, so a program that writes a PNG never loads a desktop's
// libraries; the terminal display needs none and is linked in.
#include "displays/registry.h"

#include <memory>
#include <string>
#include <string_view>

#if CRT16_HAVE_WAYLAND || CRT16_HAVE_X11 || CRT16_HAVE_SDL
#include "base/environment.h"
#include "displays/core/unreachable.h"
#endif
#if CRT16_HAVE_TERMINAL
#include <unistd.h>

#include "base/io.h"
#include "displays/terminal/terminal_display.h"
#endif
#if CRT16_HAVE_WAYLAND || CRT16_HAVE_X11 || CRT16_HAVE_SDL
#include "displays/module/loader.h"
#endif
#if CRT16_HAVE_PNG
#include "displays/png/png_display.h"
#endif
#if CRT16_HAVE_DESCRIBE
#include "displays/describe/describe_display.h"
#endif
#if CRT16_HAVE_WEB
#include "displays/web/web_display.h"
#endif
#if CRT16_HAVE_GDI
#include "displays/gdi/gdi_display.h"
#endif

namespace crt16 {
namespace {

#if CRT16_HAVE_TERMINAL
std::unique_ptr<Display> open_terminal(std::string_view argument, const Screen& screen,
                                       std::string& why) {
  return terminal::open_terminal_display(argument, screen, why);
}

bool standard_output_is_terminal() { return isatty(kStandardOutput) == 1; }
#endif

#if CRT16_HAVE_WAYLAND
std::unique_ptr<Display> open_wayland(std::string_view argument, const Screen& screen,
                                      std::string& why) {
  // Without a compositor named the module is not even loaded: the window
  // family tries this display first on an X desktop too.
  if (!environment_set("WAYLAND_DISPLAY") && !environment_set("WAYLAND_SOCKET")) {
    why = unset_why("WAYLAND_DISPLAY");
    return nullptr;
  }
  return open_module_display("wayland", argument, screen, why);
}

// Whether the environment names a Wayland compositor.  Cheap on purpose:
// whether it answers is found out when the module connects.
bool wayland_named() { return environment_set("WAYLAND_DISPLAY"); }
#endif

#if CRT16_HAVE_X11 || CRT16_HAVE_SDL
// The X server DISPLAY names, the same for ":1" and ":1.0" (screens of one
// server), or empty when DISPLAY is unset.
std::string x_server() {
  const char* display = environment_value("DISPLAY");
  if (display == nullptr) return {};
  std::string named(display);
  const std::size_t colon = named.rfind(':');
  const std::size_t dot = named.find('.', colon == std::string::npos ? 0 : colon);
  if (colon != std::string::npos && dot != std::string::npos) named.resize(dot);
  return "X " + named;
}
#endif

#if CRT16_HAVE_X11
std::unique_ptr<Display> open_x11(std::string_view argument, const Screen& screen,
                                  std::string& why) {
  return open_module_display("x11", argument, screen, why);
}

// Whether the environment names an X server.  Cheap on purpose: whether it
// answers is found out when the module connects, and a window that cannot
// open gives way to the next display.
bool x_display_named() { return environment_set("DISPLAY"); }
#endif

#if CRT16_HAVE_SDL
std::unique_ptr<Display> open_sdl(std::string_view argument, const Screen& screen,
                                  std::string& why) {
  return open_module_display("sdl", argument, screen, why);
}

// Whether the environment names a desktop.  Cheap on purpose: whether that
// desktop answers is found out when the module starts SDL, and a window that
// cannot open gives way to the next display.
bool desktop_named() { return environment_set("DISPLAY") || environment_set("WAYLAND_DISPLAY"); }

// The X server, when SDL has nothing else to go to: with WAYLAND_DISPLAY set
// it goes on to the compositor when the X server does not answer.
std::string sdl_server() { return environment_set("WAYLAND_DISPLAY") ? std::string() : x_server(); }
#endif

#if CRT16_HAVE_WEB
bool in_a_page() { return true; }
#endif

#if CRT16_HAVE_GDI
// A Windows session has a desktop; a window that cannot open says why.
bool windows_desktop() { return true; }
#endif

constexpr DisplayKind kDisplays[] = {
#if CRT16_HAVE_PNG
    // The final screen written to a file: used only when named.
    {.name = "png", .argument = "FILE", .open = open_png_display},
#endif
#if CRT16_HAVE_DESCRIBE
    // The screen in words on standard output: used only when named.
    {.name = "describe", .open = open_describe_display},
#endif
#if CRT16_HAVE_TERMINAL
    // Tried after the window displays, which a person at a desktop prefers.
    {.name = "terminal",
     .open = open_terminal,
     .usable_unasked = standard_output_is_terminal,
     .unusable_why = "standard output is not a terminal",
     .rank = 20},
#endif
#if CRT16_HAVE_WAYLAND
    // The first of the window displays on a Wayland desktop: a native
    // window, which the compositor scales and decorates as its own, rather
    // than one through an X server it may or may not run.  With
    // WAYLAND_DISPLAY unset it is not usable unasked, and in the window
    // family it gives way at once.
    {.name = "wayland",
     .family = "window",
     .open = open_wayland,
     .usable_unasked = wayland_named,
     .unusable_why = kNoDesktop,
     .rank = 5},
#endif
#if CRT16_HAVE_X11
    // The first of the window displays on an X desktop it shows the screen
    // sooner and with less memory than the SDL display, which stays for
    // desktops without X and as its fallback.
    {.name = "x11",
     .family = "window",
     .open = open_x11,
     .usable_unasked = x_display_named,
     .unusable_why = kNoDesktop,
     .rank = 10,
     .server = x_server},
#endif
#if CRT16_HAVE_SDL
    // Tried before the terminal display: a person at a desktop prefers a
    // window.
    {.name = "sdl",
     .family = "window",
     .open = open_sdl,
     .usable_unasked = desktop_named,
     .unusable_why = kNoDesktop,
     .rank = 15,
     .server = sdl_server},
#endif
#if CRT16_HAVE_WEB
    // In a browser the page is always there: the display to use unasked.
    {.name = "web", .open = open_web_display, .usable_unasked = in_a_page},
#endif
#if CRT16_HAVE_GDI
    // On Windows, the window of the system's own: the display to use unasked.
    {.name = "gdi",
     .family = "window",
     .open = open_gdi_display,
     .usable_unasked = windows_desktop,
     .rank = 10},
#endif
};

}  // namespace

std::span<const DisplayKind> builtin_displays() { return kDisplays; }

}  // namespace crt16
