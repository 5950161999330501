/* The least an Xlib program can do for the plotter's job: open a 640x480
 * window, put the finished screen into it once, wait until the server has
 * it, then wait for a byte on standard input and end. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include "scene.h"

static unsigned char screen[kWidth * kHeight];

int main(void) {
  draw_scene(screen);
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) return 1;
  const int number = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, number), 0, 0, kWidth, kHeight,
                                      0, 0, BlackPixel(display, number));
  XStoreName(display, window, "least_xlib");
  XMapWindow(display, window);
  uint32_t* pixels = malloc((size_t)kWidth * kHeight * 4);
  if (pixels == NULL) return 1;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    const unsigned char* c = kPalette[screen[i]];
    pixels[i] = (uint32_t)c[0] << 16 | (uint32_t)c[1] << 8 | c[2];
  }
  XImage* image =
      XCreateImage(display, DefaultVisual(display, number), (unsigned)DefaultDepth(display, number),
                   ZPixmap, 0, (char*)pixels, kWidth, kHeight, 32, 0);
  XPutImage(display, window, DefaultGC(display, number), image, 0, 0, 0, 0, kWidth, kHeight);
  XSync(display, False);
  char key;
  if (read(0, &key, 1) < 0) return 1;
  XDestroyImage(image);
  XCloseDisplay(display);
  return 0;
}
