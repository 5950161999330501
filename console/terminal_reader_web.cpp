// The reader's wait in a browser.  The page is the program's terminal: it
// queues the bytes its terminal widget and its buttons produce, as a
// terminal's input queue holds what was typed, and crt16_page_next_byte
// (console/console_web.js) hands them over one at a time, suspending the
// program through Asyncify while there is none.  The page never ends.
#include "console/terminal_reader.h"

// The next byte the page has for the program, waiting for it at most
// timeout_ms milliseconds (-1: as long as it takes); -1 when none came.
extern "C" int crt16_page_next_byte(int timeout_ms);

namespace crt16 {

TerminalReader::Wake TerminalReader::wait_byte(int timeout_ms, bool /*listen*/, int /*source_fd*/,
                                               unsigned char& byte) {
  const int got = crt16_page_next_byte(timeout_ms);
  if (got < 0) return Wake::kNothing;
  byte = static_cast<unsigned char>(got);
  return Wake::kByte;
}

}  // namespace crt16
