// Starts graphics, sets one pixel and ends without restorecrtmode: by
// returning from main, or with exit when the first argument is "exit"; with
// the status given as the second argument, 3 when there is none.
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "graphics/graphics.h"

int main(int argc, char** argv) {
  std::int16_t driver = crt16::kVga;
  std::int16_t mode = crt16::kVgaHigh;
  crt16::initgraph(&driver, &mode, nullptr);
  if (crt16::graphresult() != 0) return 1;
  crt16::putpixel(1, 2, 14);
  const auto status = static_cast<std::int16_t>(argc > 2 ? std::strtol(argv[2], nullptr, 10) : 3);
  if (argc > 1 && std::strcmp(argv[1], "exit") == 0) crt16::exit(status);
  return status;
}
