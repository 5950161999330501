// The describe display, CRT16_DISPLAY=describe: the screen in words
// (displays/core/describe.h) on standard output, for a screen reader's user
// at a terminal and for logs.  Nothing is drawn.
//
// The words are written once the program waits for its key with the screen
// complete, or when graphics end if it never waits, and wait for the key as
// the terminal display does: typed on the terminal, or, with standard input
// not a terminal, none (the wait ends once the words are out).  They are
// code page 866 converted to the terminal's charset by the console's own
// conversion, as the programs' text is, each line ended by CR LF.  A
// failed write makes close fail with the reason, so the run ends with
// status 1: the words are what this display was asked for.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "displays/core/display.h"
#include "displays/core/screen.h"

namespace crt16 {

// Opens the display (argument: none is taken).  It cannot fail to open.
std::unique_ptr<Display> open_describe_display(std::string_view argument, const Screen& screen,
                                               std::string& why);

}  // namespace crt16
