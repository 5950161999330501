// The terminal display, linked into the programs (terminal_display.cpp).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "displays/core/display.h"
#include "displays/core/screen.h"

namespace crt16::terminal {

// Opens the terminal display on screen (argument: none is taken): switches
// to the alternate screen, hides the cursor, asks the terminal's device
// attributes where the environment does not say how it draws.  On failure
// returns nullptr with why saying why (standard output not a terminal,
// TERM=dumb, the terminal cannot be written).
std::unique_ptr<Display> open_terminal_display(std::string_view argument, const Screen& screen,
                                               std::string& why);

}  // namespace crt16::terminal
