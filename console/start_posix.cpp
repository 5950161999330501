// What a program's console does before main: with standard input a
// terminal, keys typed while the program starts and works are not echoed
// (console/quiet_input.h); getch takes them as they were typed.  Linked into
// each program, not into the console library, so that a test binary run
// from a terminal leaves the terminal alone.
#include "base/io.h"
#include "console/quiet_input.h"

namespace crt16 {
namespace {

// Runs during static initialisation, before main.
[[maybe_unused]] const bool kQuietFromStart = [] {
  quiet_input(kStandardInput);
  return true;
}();

}  // namespace
}  // namespace crt16
