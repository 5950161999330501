// Keys typed before a program waits for one are not shown.
#pragma once

namespace crt16 {

// When fd is a terminal the process may change (in_foreground,
// console/terminal_mode.h), turns echo off for the rest of the process and
// registers the way back with the restore registry (console/restore.h):
// every way out puts the settings back, a stop puts them back for its
// length.  Nothing else changes: input stays line by line and the signal
// keys stay signals outside getch, and what is typed waits in the terminal
// for the first getch.  A process in the background of its controlling
// terminal is left alone, as changing the terminal would stop it.
void quiet_input(int fd);

}  // namespace crt16
