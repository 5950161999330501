// The module's side of displays/module/module_api.h: a module writes its
// display as a crt16::Display and exports it with CRT16_EXPORT_DISPLAY.
//
//   std::unique_ptr<crt16::Display> open_mine(std::string_view argument,
//                                             const crt16::Screen& screen,
//                                             std::string& why);
//   CRT16_EXPORT_DISPLAY(open_mine)
//
// The adapter checks the program's version, keeps a copy of the palette for the
// display's lifetime, turns the display into the C struct and back, and
// catches every exception, so none crosses into the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "displays/core/display.h"
#include "displays/core/screen.h"
#include "displays/module/module_api.h"

namespace crt16::module {

using OpenFunction = std::unique_ptr<Display> (*)(std::string_view argument, const Screen& screen,
                                                  std::string& why);

// The body of crt16_open_display for a module whose display open makes.
int open_display(OpenFunction open, std::uint32_t identity, crt16_bytes argument,
                 const crt16_module_screen* screen, crt16_module_display* display,
                 crt16_why why) noexcept;

}  // namespace crt16::module

#define CRT16_EXPORT_DISPLAY(open)                                                      \
  extern "C" [[gnu::visibility("default")]] int crt16_open_display(                     \
      uint32_t identity, crt16_bytes argument, const crt16_module_screen* screen,       \
      crt16_module_display* display, crt16_why why) {                                   \
    return crt16::module::open_display(open, identity, argument, screen, display, why); \
  }
