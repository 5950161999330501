// The Windows console as the console layer leaves it and finds it: its code
// pages and input mode are given back on every way out, and the colours in
// force at the start are those clrscr blanks in.
#pragma once

#include <windows.h>

namespace crt16 {

// Before main (console/start_windows.cpp): when standard input or output is
// a console, saves its code pages and sets both to 866, the programs' own,
// and has them given back at process end, on Ctrl-Break and Ctrl-C (outside
// getch) and when the console window is closed.  Also notes the colours in
// force.  Once; later calls do nothing.
void take_windows_console() noexcept;

// Gives back what take_windows_console and a getch in progress changed:
// the code pages and the input mode.  Idempotent; safe from the console's
// control handler thread.
void give_back_windows_console() noexcept;

// The character attributes of standard output's console when the program
// started (the first call, when nothing read them before).
WORD starting_attributes(HANDLE output) noexcept;

// Whether a virtual-key code is a modifier or a lock key (Shift, Control,
// Alt, the Windows keys, Caps, Num and Scroll Lock), which pressed alone is
// not a key: the one rule of the console's key wait and the GDI window's.
[[nodiscard]] bool is_modifier_key(WORD virtual_key) noexcept;

// Raw key input on a console for the length of one key wait: no line
// editing, no echo, Ctrl-C a key rather than a signal.  The mode in force
// before is given back by the destructor, and by give_back_windows_console
// if the process ends meanwhile.
class RawConsoleInput {
 public:
  explicit RawConsoleInput(HANDLE input) noexcept;
  RawConsoleInput(const RawConsoleInput&) = delete;
  RawConsoleInput& operator=(const RawConsoleInput&) = delete;
  ~RawConsoleInput();

 private:
  HANDLE input_;
  bool changed_ = false;
};

}  // namespace crt16
