// The one recipe for the terminal settings crt16 reads keys with, and when
// a process may change them.
#pragma once

#include <termios.h>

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

// Whether the process may change fd's terminal now: its process group is
// in the terminal's foreground, or fd is not its controlling terminal,
// where job control does not apply.  Changing the settings from the
// background would stop the process with SIGTTOU, reading the terminal
// with SIGTTIN.  Async-signal-safe.
bool in_foreground(int fd) noexcept;

}  // namespace crt16
