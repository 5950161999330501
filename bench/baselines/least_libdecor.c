/* The least a Wayland program can do for the plotter's job in a window with
 * a title bar that libdecor draws, as on a compositor that leaves that to
 * its clients (weston, GNOME): a libdecor frame around a 640x480 surface,
 * one wl_shm buffer of the finished screen attached after the first
 * configure, a round trip so that the compositor has it, then a byte on
 * standard input ends it.  libdecor picks its plugin as it would for any
 * program (LIBDECOR_PLUGIN_DIR too). */
#define _GNU_SOURCE
#include <libdecor.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wayland-client.h>

#include "scene.h"
#include "wl_screen.h"

static unsigned char screen[kWidth * kHeight];
static struct wl_compositor* compositor;
static struct wl_shm* shm;
static int configured;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, wl_compositor_interface.name) == 0)
    compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
  else if (strcmp(interface, wl_shm_interface.name) == 0)
    shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

static void on_error(struct libdecor* context, enum libdecor_error error, const char* message) {
  (void)context;
  (void)error;
  (void)message;
  exit(1);
}
static struct libdecor_interface decor_interface = {.error = on_error};

static void frame_configure(struct libdecor_frame* frame,
                            struct libdecor_configuration* configuration, void* data) {
  (void)data;
  struct libdecor_state* state = libdecor_state_new(kWidth, kHeight);
  libdecor_frame_commit(frame, state, configuration);
  libdecor_state_free(state);
  configured = 1;
}
static void frame_close(struct libdecor_frame* frame, void* data) {
  (void)frame;
  (void)data;
  exit(0);
}
static void frame_commit(struct libdecor_frame* frame, void* data) {
  (void)frame;
  wl_surface_commit((struct wl_surface*)data);
}
static struct libdecor_frame_interface frame_interface = {
    .configure = frame_configure, .close = frame_close, .commit = frame_commit};

int main(void) {
  draw_scene(screen);
  struct wl_display* display = wl_display_connect(NULL);
  if (display == NULL) return 1;
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (compositor == NULL || shm == NULL) return 1;

  struct wl_surface* surface = wl_compositor_create_surface(compositor);
  struct libdecor* context = libdecor_new(display, &decor_interface);
  if (context == NULL) return 1;
  struct libdecor_frame* frame = libdecor_decorate(context, surface, &frame_interface, surface);
  if (frame == NULL) return 1;
  libdecor_frame_set_title(frame, "least_libdecor");
  libdecor_frame_map(frame);
  while (!configured)
    if (libdecor_dispatch(context, -1) < 0) return 1;

  if (show_screen(display, shm, surface, screen) != 0) return 1;

  char key;
  if (read(0, &key, 1) < 0) return 1;
  libdecor_frame_unref(frame);
  libdecor_unref(context);
  wl_display_disconnect(display);
  return 0;
}
