// Starts graphics, draws argv[1] (code page 866 bytes) in white at (8, 16)
// and a white line beneath it, waits for a key and leaves graphics.
#include "console/console.h"
#include "graphics/graphics.h"

int main(int argc, char** argv) {
  std::int16_t driver = crt16::kVga;
  std::int16_t mode = crt16::kVgaHigh;
  crt16::initgraph(&driver, &mode, nullptr);
  if (crt16::graphresult() != 0) return 1;
  crt16::line(0, 100, 99, 100);
  crt16::outtextxy(8, 16, argc > 1 ? argv[1] : "");
  crt16::getch();
  crt16::restorecrtmode();
  return 0;
}
