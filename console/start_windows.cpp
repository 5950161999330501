// What a program's console does before main on Windows: the console is set
// to the programs' code page, 866, and given back on every way out
// (console/windows_console.h).  A console echoes nothing unless a line is
// read, so keys typed meanwhile wait for getch unseen as they are.  Linked
// into each program, not into the console library, as start_posix.cpp is.
#include "console/windows_console.h"

namespace crt16 {
namespace {

// Runs during static initialisation, before main.
[[maybe_unused]] const bool kTakenFromStart = [] {
  take_windows_console();
  return true;
}();

}  // namespace
}  // namespace crt16
