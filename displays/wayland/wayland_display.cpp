// The Wayland display's kind: the part of it that every program links.  The
// display itself, with libwayland-client, is the module crt16-wayland.so
// (wayland_module.cpp), loaded only when this display is chosen.
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "displays/module/loader.h"
#include "graphics/display.h"

namespace crt16 {

namespace {

// Whether the environment names a Wayland compositor.  Cheap on purpose:
// whether it answers is found out when the module connects, and a window
// that cannot open gives way to the next display.
bool wayland_named() {
  const char* value = std::getenv("WAYLAND_DISPLAY");
  return value != nullptr && *value != '\0';
}

std::unique_ptr<Display> open_wayland(std::string_view argument, const Screen& screen,
                                      std::string& why) {
  return open_module_display("wayland", argument, screen, why);
}

}  // namespace

// The first of the window displays (x11 is rank 10, sdl 15): on a Wayland
// desktop a native window, which the compositor scales and decorates as its
// own, rather than one through an X server it may or may not run.  With
// WAYLAND_DISPLAY unset it is not usable unasked, and within the window
// family it gives way at once.
DisplayKind wayland_display() {
  return DisplayKind{.name = "wayland",
                     .family = "window",
                     .open = open_wayland,
                     .usable_unasked = wayland_named,
                     // As the other window displays say it, so that they read
                     // as one reason when none can be used.
                     .unusable_why = "no desktop (DISPLAY and WAYLAND_DISPLAY are unset)",
                     .rank = 5};
}

}  // namespace crt16
