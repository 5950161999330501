// The Windows side of console/charset.h.  A console is set to code page 866
// from the program's start (console/windows_console.h), so the programs'
// bytes go to it as they are; redirected output is UTF-8, as on Linux, so
// that files compare across systems.
#include "console/charset.h"
#include "console/terminal.h"

namespace crt16 {

namespace {
constexpr const char* kConsoleCharset = "CP866";
}  // namespace

std::string terminal_charset() { return is_terminal(1) ? kConsoleCharset : "UTF-8"; }

// Code page 866 itself, byte for byte; anything else gets UTF-8.
void Cp866Encoder::convert_to(const std::string& charset) {
  if (charset != kConsoleCharset) {
    use_utf8();
    return;
  }
  for (std::size_t i = 0; i < high_.size(); ++i) {
    high_[i].bytes[0] = static_cast<char>(0x80 + i);
    high_[i].length = 1;
  }
}

}  // namespace crt16
