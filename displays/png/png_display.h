// The PNG display, CRT16_DISPLAY=png:FILE: shows nothing while the program
// runs and writes the screen as it stands at the end (restorecrtmode, or
// the end of the process) to FILE as an indexed 640x480 PNG.  The key comes
// from the terminal as usual.
//
// FILE is replaced whole, never written in place: at the end the picture
// goes into a new file in FILE's directory, which is flushed to the disk
// and then renamed to FILE.  So FILE holds what it held before or the whole
// picture, whatever happens on the way (a full disk, no memory, a run
// killed while it waits, which leaves no new file behind either).  The new
// file has the permissions a file made there gets (0666 less the umask).  A
// symbolic link named FILE is itself replaced, never followed.  The
// exceptions are written as they are: the program's own standard output or
// error, however named (/dev/stdout, /proc/self/fd/1), through its own
// descriptor, so that it keeps its place and mode (>> appends); and a FILE
// that is, or links to, a device or a pipe (/dev/null), opened when graphics
// start.
//
// What can be told when graphics start is refused then, and initgraph gives
// kNoHardware with the reason on standard error: no FILE given, a directory
// that does not exist or takes no new file, FILE a directory, a FILE that
// exists and may not be written.  What fails at the end (a full disk, a
// write error, no memory to encode) makes close fail with the reason, so the
// run ends with status 1 (displays/core/display.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "displays/core/display.h"
#include "displays/core/screen.h"

namespace crt16 {

// Opens the display, to write the picture to the file argument names.
std::unique_ptr<Display> open_png_display(std::string_view argument, const Screen& screen,
                                          std::string& why);

}  // namespace crt16
