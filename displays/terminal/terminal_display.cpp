// The terminal display's kind: small and free of the display's libraries,
// which live in the module crt16-terminal.so (terminal_module.cpp) and are
// loaded only when this display is chosen.
#include <unistd.h>

#include "base/io.h"
#include "displays/module/loader.h"
#include "graphics/display.h"

namespace crt16 {
namespace {

std::unique_ptr<Display> open_terminal(std::string_view argument, const Screen& screen,
                                       std::string& why) {
  return open_module_display("terminal", argument, screen, why);
}

bool standard_output_is_terminal() { return isatty(kStandardOutput) == 1; }

}  // namespace

// Tried after the window displays (ranks 10 and 15), which a person at a
// desktop prefers.
DisplayKind terminal_display() {
  return DisplayKind{.name = "terminal",
                     .open = open_terminal,
                     .usable_unasked = standard_output_is_terminal,
                     .unusable_why = "standard output is not a terminal",
                     .rank = 20};
}

}  // namespace crt16
