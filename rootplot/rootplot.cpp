// rootplot: the graph of y = sqrt(x) for 0 <= x < 10, point by point in
// yellow on a blue 640x480 screen, under a caption and two white axes.
// When graphics cannot start it prints the reason and ends with status 1.
#include <cmath>
#include <cstdint>

#include "console/console.h"
#include "graphics/graphics.h"

static std::int16_t driver;     // graphics driver asked for: 9, VGA
static std::int16_t mode;       // graphics mode asked for: 2, 640x480 in 16 colours
static std::int16_t errorcode;  // result of starting graphics
static float arg;               // the current x of the function
static float scale;             // pixels per unit on both axes
static float step;              // increment of arg
static std::int16_t x;          // screen column of the current point
static std::int16_t y;          // screen row of the current point

int main() {
  using crt16::initgraph, crt16::graphresult, crt16::grapherrormsg, crt16::setbkcolor,
      crt16::cleardevice, crt16::outtextxy, crt16::line, crt16::putpixel, crt16::restorecrtmode;
  using crt16::printf, crt16::getch, crt16::exit;

  driver = 9;
  mode = 2;
  initgraph(&driver, &mode, "EGAVGA.BGI");

  errorcode = graphresult();
  if (errorcode != 0) {
    printf("Ошибка: %s\n", grapherrormsg(errorcode));
    printf("Нажмите любую клавишу\n");
    getch();
    exit(1);
  }

  setbkcolor(1);
  cleardevice();

  scale = 64.0f;
  step = 0.001f;

  outtextxy(50, 50, "Graphics for function: y=sqrt(x) 0<x<10");
  line(0, 240, 640, 240);
  line(10, 0, 10, 480);

  // arg is a float and is rounded to one after every step, so the loop
  // runs exactly 10000 times.  x is computed in float; y in double, from the
  // root of arg widened to double.
  arg = 0;
  while (arg < 10.0f) {
    x = static_cast<std::int16_t>(scale * arg + 10);
    y = static_cast<std::int16_t>(240 - scale * std::sqrt(static_cast<double>(arg)));
    putpixel(x, y, 14);
    arg = step + arg;
  }

  getch();
  restorecrtmode();
}
