// The one recipe for the terminal settings crt16 reads keys with, the one
// way they are set and put back, and when a process may change them.
#pragma once

#include <termios.h>

#include "console/restore.h"

namespace crt16 {

enum class InputMode {
  // Keys are not shown; everything else stays: input line by line, the
  // signal keys signals (the program's start, before it waits for a key).
  kQuiet,
  // Bytes as typed, one at a time, none shown, none turned into a signal
  // or an edit: what a key wait and a wait for the terminal's answer read.
  kKeys,
};

// saved changed for mode.
termios input_mode(const termios& saved, InputMode mode);

// What a continue after a stop does with a change of the input mode.
enum class AfterStop {
  kLeftUndone,  // nothing: the stop gave the settings back for good
  kMadeAgain,   // set again, once the process is in the foreground
};

// Sets fd's terminal to mode, changed from its settings now.  The way back
// to those settings is registered with the restore registry before the
// change, so every way out and every stop undoes it (console/restore.h);
// the returned undo puts them back when it goes.  Not held when fd's
// settings cannot be read, the undo cannot be registered or the settings
// cannot be set: then nothing is changed.  Set at once (TCSANOW), so what
// was typed already stays to be read.  The caller sees that fd is a
// terminal and the process may change it (in_foreground).
ScopedRestore set_input_mode(int fd, InputMode mode, AfterStop after);

// Whether the process may change fd's terminal now: its process group is
// in the terminal's foreground, or fd is not its controlling terminal,
// where job control does not apply.  Changing the settings from the
// background would stop the process with SIGTTOU, reading the terminal
// with SIGTTIN.  Async-signal-safe.
bool in_foreground(int fd) noexcept;

}  // namespace crt16
