// The SDL window display's kind: the part of it that every program links.
// The display itself, with SDL2, is the module crt16-sdl.so
// (sdl_module.cpp), loaded only when this display is chosen, so a program
// that writes a PNG or draws in the terminal never loads SDL.
#include <memory>
#include <string>
#include <string_view>

#include "base/environment.h"
#include "displays/module/loader.h"
#include "graphics/display.h"

namespace crt16 {

namespace {

// Whether the environment names a desktop.  Cheap on purpose: whether that
// desktop answers is found out when the module starts SDL, and a window that
// cannot open gives way to the next display.
bool desktop_named() { return environment_set("DISPLAY") || environment_set("WAYLAND_DISPLAY"); }

std::unique_ptr<Display> open_sdl(std::string_view argument, const Screen& screen,
                                  std::string& why) {
  return open_module_display("sdl", argument, screen, why);
}

}  // namespace

// One of the window displays, tried before the terminal display (rank 20):
// a person at a desktop prefers a window.
DisplayKind sdl_display() {
  return DisplayKind{.name = "sdl",
                     .family = "window",
                     .open = open_sdl,
                     .usable_unasked = desktop_named,
                     .unusable_why = "no desktop (DISPLAY and WAYLAND_DISPLAY are unset)",
                     .rank = 15};
}

}  // namespace crt16
