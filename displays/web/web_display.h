// The web display: the screen on the canvas of the page the program runs
// in, in the browser build.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "displays/core/display.h"
#include "displays/core/screen.h"

namespace crt16 {

// Shows the page's canvas; fails when the page has none.  Takes no
// argument.
std::unique_ptr<Display> open_web_display(std::string_view argument, const Screen& screen,
                                          std::string& why);

}  // namespace crt16
