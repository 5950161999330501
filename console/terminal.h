// What the console does differently on each platform's terminal: telling a
// terminal from a file or pipe, keeping a reader that went away from ending
// the program, and clearing the screen.  terminal.cpp serves Linux
// and the browser, terminal_windows.cpp the Windows console.
#pragma once

#include "console/text_output.h"

namespace crt16 {

// Whether fd is a terminal (on Windows: a console).
bool is_terminal(int fd) noexcept;

// Makes a write to a pipe whose reader is gone fail rather than end the
// process, unless the process chose otherwise (see TextOutput).
void keep_going_on_broken_pipe() noexcept;

// Has flush (async-signal-safe) write held text when a signal ends the
// process, before the terminal is restored (console/restore.h).  Windows
// ends a process without running anything of it: nothing to do there.
void flush_on_ending_signal(void (*flush)() noexcept);

// Blanks the screen of the terminal out writes to, in the colours in force,
// and homes the cursor.  Pending output is written first.
void clear_terminal(TextOutput& out);

}  // namespace crt16
