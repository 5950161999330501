// Waits for keys with the terminal display open, as rootplot's getch does,
// and says which keys getch returned: opens the display on a blue screen,
// calls getch as often as the first argument says (once by default), puts
// the terminal back and writes "keys: K1 K2 ...\n" to standard error.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/io.h"
#include "console/console.h"
#include "displays/core/screen.h"
#include "displays/terminal/terminal_display.h"

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1;
  const std::vector<std::uint8_t> pixels(crt16::kScreenPixels, 1);
  crt16::Palette palette{};
  palette[1] = crt16::Rgb{0, 0, 170};
  std::string why;
  auto display = crt16::terminal::open_terminal_display("", {pixels.data(), &palette}, why);
  if (!display) {
    (void)crt16::write_all(crt16::kStandardError, "no terminal display: " + why + "\n");
    return 2;
  }
  crt16::set_key_source(display->key_source());
  std::string line = "keys:";
  for (long i = 0; i < count; ++i) line += " " + std::to_string(crt16::getch());
  crt16::set_key_source(nullptr);
  if (!display->close(why)) line += " (close: " + why + ")";
  (void)crt16::write_all(crt16::kStandardError, line + "\n");
  return 0;
}
