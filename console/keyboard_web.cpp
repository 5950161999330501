// The keyboard in a browser.  The page is the program's terminal
// (console/terminal_reader_web.cpp): a key is taken by the same rules as
// on a terminal, through the same reader, so a key of several bytes counts
// once with all its bytes, a sequence cut short ends at its timeout, and a
// terminal's answer to a query is not a key.  The page has no modes to set
// and never goes away.
#include "console/keyboard.h"

namespace crt16 {

int Keyboard::wait_key(KeySource* extra) {
  for (;;) {
    switch (reader_.next(-1, extra)) {
      case TerminalReader::Got::kKey:
        return reader_.first();
      case TerminalReader::Got::kSourceKey:
        return 0;
      case TerminalReader::Got::kEnded:
        return -1;
      case TerminalReader::Got::kAnswer:
      case TerminalReader::Got::kTimedOut:
        continue;
    }
  }
}

}  // namespace crt16
