// The GDI display: the screen in a window of Windows' own, in the Windows
// build (displays/gdi/gdi_display.cpp).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "displays/core/display.h"
#include "displays/core/screen.h"

namespace crt16 {

// Opens the window, titled after the program; fails with why when no window
// can be made (no desktop).  Takes no argument.
std::unique_ptr<Display> open_gdi_display(std::string_view argument, const Screen& screen,
                                          std::string& why);

}  // namespace crt16
