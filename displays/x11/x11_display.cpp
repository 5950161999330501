// The X11 display's kind: the part of it that every program links.  The
// display itself, with XCB, is the module crt16-x11.so (x11_module.cpp),
// loaded only when this display is chosen.
#include <memory>
#include <string>
#include <string_view>

#include "base/environment.h"
#include "displays/module/loader.h"
#include "graphics/display.h"

namespace crt16 {

namespace {

// Whether the environment names an X server.  Cheap on purpose: whether it
// answers is found out when the module connects, and a window that cannot
// open gives way to the next display.
bool x_display_named() { return environment_set("DISPLAY"); }

std::unique_ptr<Display> open_x11(std::string_view argument, const Screen& screen,
                                  std::string& why) {
  return open_module_display("x11", argument, screen, why);
}

}  // namespace

// The first of the window displays: on an X desktop it shows the screen
// sooner and with less memory than the SDL display (rank 15), which stays
// for desktops without X and as its fallback.
DisplayKind x11_display() {
  return DisplayKind{.name = "x11",
                     .family = "window",
                     .open = open_x11,
                     .usable_unasked = x_display_named,
                     // As the SDL display says it, so that the two read as one
                     // reason when neither can be used.
                     .unusable_why = "no desktop (DISPLAY and WAYLAND_DISPLAY are unset)",
                     .rank = 10};
}

}  // namespace crt16
