// Displays that live in a shared module of their own, loaded only when that
// display is chosen: a program that writes a PNG never loads the window or
// terminal libraries, and their start-up cost and memory are paid only by a
// program that shows a window or draws in the terminal.
//
// A module is a file crt16-NAME.so beside the running program or in the
// installed module directory (as seen from the program, then at the path the
// build was configured with), and exports one function:
//
//   extern "C" crt16::Display* crt16_open_display(const crt16::DisplayHost* host,
//                                                 const char* argument,
//                                                 const crt16::Screen* screen,
//                                                 std::string* why);
//
// which returns a display made with new (the caller takes ownership), or
// nullptr with *why set to one line.  The module stays loaded to the end of
// the process.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "graphics/display.h"

namespace crt16 {

// What the program offers a module: the terminal restore registry of
// console/restore.h, so that a display's changes to the terminal (alternate
// screen, hidden cursor, raw mode) are undone on every way out, the same as
// the console's own.
struct DisplayHost {
  int (*push_restore_bytes)(int fd, const char* bytes, std::size_t length);
  int (*push_restore_termios)(int fd, const void* saved_termios);
  void (*pop_restore)(int id);
};

using OpenDisplayFunction = Display* (*)(const DisplayHost* host, const char* argument,
                                         const Screen* screen, std::string* why);

inline constexpr const char* kOpenDisplaySymbol = "crt16_open_display";

// Loads crt16-NAME.so and opens its display.  On failure returns nullptr with
// why saying what was missing or what the module answered.
std::unique_ptr<Display> open_module_display(std::string_view name, std::string_view argument,
                                             const Screen& screen, std::string& why);

}  // namespace crt16
