/* wayland_picture PROGRAM ARGS...: runs a Wayland program that shows
 * the plotter's screen in a window of a nested compositor and prints, on
 * standard error, how long after its start the compositor's output first
 * showed the finished plot:
 *     first-picture-us N
 * then types a key on the program's standard input and waits for it to end.
 *
 * The compositor (weston with its x11 backend) draws its output into an X
 * window of the class "Weston Compositor" on the X server DISPLAY names,
 * found among the root's children.  That window gets a DAMAGE
 * object, and at each change it is read back whole and searched for the
 * screen at one pixel a pixel, wherever the compositor placed it: the
 * top-left pixel blue, the vertical axis white ten pixels right of it, the
 * horizontal axis white 240 rows down, and the plot's last visible point
 * (639, 39) yellow.  The program runs without DISPLAY, so that it can only
 * reach the compositor. */
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

enum { kWidth = 640, kHeight = 480, kTimeoutMs = 20000 };
enum { kBlue = 0x0000AA, kWhite = 0xFFFFFF, kYellow = 0xFFFF55 };

static double now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

/* Whether the window's contents hold the finished plot anywhere. */
static int shows_plot(xcb_connection_t* c, xcb_window_t window) {
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), NULL);
  if (geometry == NULL) return 0;
  const int width = geometry->width;
  const int height = geometry->height;
  free(geometry);
  xcb_get_image_reply_t* image =
      xcb_get_image_reply(c,
                          xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, (uint16_t)width,
                                        (uint16_t)height, ~0u),
                          NULL);
  if (image == NULL) return 0;
  int found = 0;
  if (xcb_get_image_data_length(image) >= width * height * 4) {
    const uint32_t* pixels = (const uint32_t*)xcb_get_image_data(image);
#define AT(x, y) (pixels[(size_t)(y) * (size_t)width + (size_t)(x)] & 0xFFFFFF)
    for (int y = 0; y + kHeight <= height && !found; ++y)
      for (int x = 0; x + kWidth <= width && !found; ++x)
        found = AT(x, y) == kBlue && AT(x + 9, y) == kBlue && AT(x + 10, y) == kWhite &&
                AT(x + 11, y) == kBlue && AT(x, y + 240) == kWhite &&
                AT(x + kWidth - 1, y + 39) == kYellow;
#undef AT
  }
  free(image);
  return found;
}

/* The compositor's output window: the root's child whose WM_CLASS names
 * the class "Weston Compositor"; XCB_NONE when there is none. */
static xcb_window_t find_output(xcb_connection_t* c, xcb_window_t root) {
  static const char kClass[] = "Weston Compositor";
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), NULL);
  if (tree == NULL) return XCB_NONE;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  xcb_window_t found = XCB_NONE;
  for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_NONE; ++i) {
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), NULL);
    if (property == NULL) continue;
    const char* value = xcb_get_property_value(property);
    const int length = xcb_get_property_value_length(property);
    /* Two strings: the instance, then the class. */
    const int instance = (int)strnlen(value, (size_t)length);
    if (instance + 1 < length && length - instance - 1 >= (int)sizeof kClass - 1 &&
        memcmp(value + instance + 1, kClass, sizeof kClass - 1) == 0)
      found = children[i];
    free(property);
  }
  free(tree);
  return found;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int number = 0;
  xcb_connection_t* c = xcb_connect(NULL, &number);
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "wayland_picture: no X server\n");
    return 2;
  }
  xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < number; ++i) xcb_screen_next(&roots);
  const xcb_window_t window = find_output(c, roots.data->root);
  if (window == XCB_NONE) {
    fprintf(stderr, "wayland_picture: no compositor's output window on the X server\n");
    return 2;
  }
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
  if (damage == NULL || !damage->present) {
    fprintf(stderr, "wayland_picture: the X server has no DAMAGE\n");
    return 2;
  }
  free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), NULL));
  xcb_damage_create(c, xcb_generate_id(c), window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
  /* A window of the run before may still be fading out. */
  const double gone_by = now_us() + 5e6;
  while (shows_plot(c, window)) {
    if (now_us() > gone_by) {
      fprintf(stderr, "wayland_picture: the plot is on the compositor's output already\n");
      return 2;
    }
    usleep(20000);
  }

  int input[2];
  if (pipe(input) != 0) return 2;
  signal(SIGPIPE, SIG_IGN);
  const double started = now_us();
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    dup2(input[0], 0);
    close(input[0]);
    close(input[1]);
    close(xcb_get_file_descriptor(c));
    unsetenv("DISPLAY");
    execv(argv[1], argv + 1);
    _exit(127);
  }
  close(input[0]);

  double shown = -1;
  while (shown < 0 && now_us() - started < kTimeoutMs * 1e3) {
    xcb_generic_event_t* event = xcb_poll_for_event(c);
    if (event == NULL) {
      if (xcb_connection_has_error(c)) break;
      struct pollfd fd = {xcb_get_file_descriptor(c), POLLIN, 0};
      poll(&fd, 1, 100);
      int status;
      if (waitpid(child, &status, WNOHANG) == child) {
        fprintf(stderr, "wayland_picture: %s ended before it showed the plot\n", argv[1]);
        return 1;
      }
      continue;
    }
    const int damaged = (event->response_type & 0x7F) == damage->first_event + XCB_DAMAGE_NOTIFY;
    if (damaged)
      xcb_damage_subtract(c, ((const xcb_damage_notify_event_t*)event)->damage, XCB_NONE, XCB_NONE);
    free(event);
    if (damaged && shows_plot(c, window)) shown = now_us();
  }
  if (write(input[1], "q", 1) != 1) {
    /* The program has stopped reading; it is waited for all the same. */
  }
  close(input[1]);
  int status = 0;
  waitpid(child, &status, 0);
  if (shown < 0) {
    fprintf(stderr, "wayland_picture: %s showed no plot\n", argv[1]);
    return 1;
  }
  fprintf(stderr, "first-picture-us %.0f\n", shown - started);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
