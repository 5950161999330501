/* The least a Wayland program can do for the plotter's job: open a 640x480
 * xdg-shell window, put the finished screen into one wl_shm buffer once,
 * wait until the compositor has it, then wait for a byte on standard input
 * and end.  No decorations, no keyboard, no scaling. */
#define _GNU_SOURCE
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wayland-client.h>

#include "scene.h"
#include "wl_screen.h"
#include "xdg-shell-client-protocol.h"

/* The three static pointers are filled by global() during the first round trip, and main gives up
   if one is still null. It then gives the surface its xdg roles, commits it without a buffer and
   dispatches until surface_configure sets the flag. Only after that may show_screen attach pixels,
   since xdg-shell makes a buffer attached before the first configure is acknowledged a protocol
   error. */
static unsigned char screen[kWidth * kHeight];
static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wm_base;
static int configured;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, wl_compositor_interface.name) == 0)
    compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 1);
  else if (strcmp(interface, wl_shm_interface.name) == 0)
    shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
    wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

static void ping(void* data, struct xdg_wm_base* base, uint32_t serial) {
  (void)data;
  /* The pong has to carry the ping's own serial, which is how the compositor matches the two. */
  xdg_wm_base_pong(base, serial);
}
static const struct xdg_wm_base_listener wm_base_listener = {ping};

static void surface_configure(void* data, struct xdg_surface* surface, uint32_t serial) {
  (void)data;
  /* The acknowledgement must precede the commit that answers this configure, here the one in
     show_screen. */
  xdg_surface_ack_configure(surface, serial);
  configured = 1;
}
static const struct xdg_surface_listener surface_listener = {surface_configure};

int main(void) {
  draw_scene(screen);
  struct wl_display* display = wl_display_connect(NULL);
  if (display == NULL) return 1;
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  /* Returns once the compositor has handled the registry request, so its globals have been
     announced by then. */
  wl_display_roundtrip(display);
  if (compositor == NULL || shm == NULL || wm_base == NULL) return 1;
  xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);

  struct wl_surface* surface = wl_compositor_create_surface(compositor);
  struct xdg_surface* xdg = xdg_wm_base_get_xdg_surface(wm_base, surface);
  xdg_surface_add_listener(xdg, &surface_listener, NULL);
  struct xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg);
  xdg_toplevel_set_title(toplevel, "least_wl_shm");
  /* This empty commit asks for the first configure; without it the loop below would wait forever. */
  wl_surface_commit(surface);
  while (!configured)
    if (wl_display_dispatch(display) < 0) return 1;

  if (show_screen(display, shm, surface, screen) != 0) return 1;

  char key;
  /* End of input gives 0 and ends the program normally, as a byte does. */
  if (read(0, &key, 1) < 0) return 1;
  wl_display_disconnect(display);
  return 0;
}
