/* The least an XCB program can do for the plotter's job: open a 640x480
 * window, put the finished screen into it once, wait until the server has
 * it, then wait for a byte on standard input and end. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "scene.h"

static unsigned char screen[kWidth * kHeight];
static uint32_t pixels[kWidth * kHeight];

int main(void) {
  draw_scene(screen);
  int number = 0;
  xcb_connection_t* c = xcb_connect(NULL, &number);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < number; ++i) xcb_screen_next(&roots);
  const xcb_screen_t* root = roots.data;
  const xcb_window_t window = xcb_generate_id(c);
  const uint32_t values[] = {root->black_pixel};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root->root, 0, 0, kWidth, kHeight, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, root->root_visual, XCB_CW_BACK_PIXEL, values);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      (uint32_t)strlen("least_xcb"), "least_xcb");
  xcb_map_window(c, window);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, window, 0, NULL);
  for (int i = 0; i < kWidth * kHeight; ++i) {
    const unsigned char* colour = kPalette[screen[i]];
    pixels[i] = (uint32_t)colour[0] << 16 | (uint32_t)colour[1] << 8 | colour[2];
  }
  xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, kWidth, kHeight, 0, 0, 0,
                root->root_depth, sizeof pixels, (const uint8_t*)pixels);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
  char key;
  if (read(0, &key, 1) < 0) return 1;
  xcb_disconnect(c);
  return 0;
}
