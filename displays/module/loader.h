// The program's side of the display modules (displays/module/module_api.h):
// displays whose libraries are heavy live in a shared module of their own,
// loaded only when that display is chosen, so a program that writes a PNG
// never loads the window or terminal libraries and their start-up cost and
// memory are paid only by a program that shows a window or draws in the
// terminal.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "displays/core/display.h"
#include "displays/core/screen.h"

namespace crt16 {

// Loads crt16-NAME.so and opens its display.  The module is looked for
// beside the running program, then in the installed module directory (as
// seen from the program, then at the configured path), and nowhere else:
// never the library search path, the current directory or a place the
// environment names.  It stays loaded to the end of the process.  On
// failure returns nullptr with why saying what was missing, what was
// refused (a module of another version) or what the module answered; a
// module file, or a library it needs, that is damaged (cut short) throws
// DisplayDamaged, saying which, without the program mapping it.
std::unique_ptr<Display> open_module_display(std::string_view name, std::string_view argument,
                                             const Screen& screen, std::string& why);

}  // namespace crt16
