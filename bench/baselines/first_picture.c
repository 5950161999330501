/* first_picture PROGRAM ARGS...: runs a program that shows the plotter's
 * screen in a window and prints, on standard error, how long after its
 * start the window first showed the finished plot:
 *     first-picture-us N
 * then types a key on the program's standard input and waits for it to end.
 *
 * It watches the X server that DISPLAY names: every new top-level window
 * gets a DAMAGE object, and at each change to a window one pixel is read
 * back where the plot's last visible point lies (screen pixel 639, 39,
 * yellow), at the window's whole-factor scale, centred.  The cleared or
 * half-drawn screen does not count, only the picture with the plot.
 *
 * Run it as `first_picture peak PROGRAM ...` for the program's peak memory
 * as well: peak is tiny and static, so the measurement does not inherit
 * this watcher's memory. */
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

enum { kWidth = 640, kHeight = 480, kPlotX = 639, kPlotY = 39, kYellow = 0xFFFF55 };
enum { kMostWindows = 64, kTimeoutMs = 20000 };

struct watched {
  xcb_window_t window;
  int width;
  int height;
};

static struct watched windows[kMostWindows];
static int watched_count;

static double now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

static struct watched* find(xcb_window_t window) {
  for (int i = 0; i < watched_count; ++i)
    if (windows[i].window == window) return &windows[i];
  return NULL;
}

/* Whether the window shows the plot's last visible point. */
static int shows_plot(xcb_connection_t* c, const struct watched* w) {
  int factor = w->width / kWidth < w->height / kHeight ? w->width / kWidth : w->height / kHeight;
  if (factor < 1) return 0;
  const int x = (w->width - kWidth * factor) / 2 + kPlotX * factor;
  const int y = (w->height - kHeight * factor) / 2 + kPlotY * factor;
  xcb_get_image_reply_t* image = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w->window, (int16_t)x, (int16_t)y, 1, 1, ~0u),
      NULL);
  if (image == NULL) return 0; /* not viewable yet, or gone */
  uint32_t pixel = 0;
  if (xcb_get_image_data_length(image) >= 4) memcpy(&pixel, xcb_get_image_data(image), 4);
  free(image);
  return (pixel & 0xFFFFFF) == kYellow;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int number = 0;
  xcb_connection_t* c = xcb_connect(NULL, &number);
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "first_picture: no X server\n");
    return 2;
  }
  xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < number; ++i) xcb_screen_next(&roots);
  const xcb_window_t root = roots.data->root;
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
  if (damage == NULL || !damage->present) {
    fprintf(stderr, "first_picture: the X server has no DAMAGE\n");
    return 2;
  }
  free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), NULL));
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));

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
        fprintf(stderr, "first_picture: %s ended before it showed the plot\n", argv[1]);
        return 1;
      }
      continue;
    }
    const uint8_t type = event->response_type & 0x7F;
    struct watched* w = NULL;
    if (type == XCB_CREATE_NOTIFY) {
      const xcb_create_notify_event_t* created = (const xcb_create_notify_event_t*)event;
      if (created->parent == root && watched_count < kMostWindows) {
        w = &windows[watched_count++];
        w->window = created->window;
        w->width = created->width;
        w->height = created->height;
        const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, w->window, XCB_CW_EVENT_MASK, &structure);
        xcb_damage_create(c, xcb_generate_id(c), w->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
      }
    } else if (type == XCB_CONFIGURE_NOTIFY) {
      const xcb_configure_notify_event_t* configured = (const xcb_configure_notify_event_t*)event;
      w = find(configured->window);
      if (w != NULL) {
        w->width = configured->width;
        w->height = configured->height;
      }
    } else if (type == XCB_MAP_NOTIFY) {
      w = find(((const xcb_map_notify_event_t*)event)->window);
    } else if (type == damage->first_event + XCB_DAMAGE_NOTIFY) {
      const xcb_damage_notify_event_t* damaged = (const xcb_damage_notify_event_t*)event;
      w = find(damaged->drawable);
      /* Reported again at the next change. */
      xcb_damage_subtract(c, damaged->damage, XCB_NONE, XCB_NONE);
    }
    free(event);
    if (w != NULL && shows_plot(c, w)) shown = now_us();
  }
  if (write(input[1], "q", 1) != 1) {
    /* The program has stopped reading; it is waited for all the same. */
  }
  close(input[1]);
  int status = 0;
  waitpid(child, &status, 0);
  if (shown < 0) {
    fprintf(stderr, "first_picture: %s showed no plot\n", argv[1]);
    return 1;
  }
  fprintf(stderr, "first-picture-us %.0f\n", shown - started);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
