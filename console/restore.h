// Undo for changes made to a terminal: raw mode, the alternate screen, a
// hidden cursor.  Each change registers its own undo; the undos run in the
// reverse order of registration, once each, on every way out: when the change
// is given back (pop_restore), at normal process end, and when a signal that
// ends the process arrives (SIGINT, SIGTERM, SIGHUP, SIGQUIT and the crash
// signals), after which the process ends by that same signal as usual.
#pragma once

#include <termios.h>

#include <cstddef>

namespace crt16 {

// Identifies one registered undo; negative when none could be registered.
using RestoreId = int;

// Undo by putting back saved terminal settings on fd.
RestoreId push_restore_termios(int fd, const termios& saved);

// Undo by writing bytes (at most 63) to fd, such as "show the cursor".
RestoreId push_restore_bytes(int fd, const char* bytes, std::size_t length);

// Runs the undo now, unless it already ran, and forgets it.
void pop_restore(RestoreId id);

// Runs every pending undo, newest first.  Async-signal-safe and idempotent.
void run_restores() noexcept;

}  // namespace crt16
