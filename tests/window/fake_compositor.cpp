// A compositor that announces what a test tells it to, for the Wayland
// display's bounds:
//   fake_compositor SOCKET WIDTH HEIGHT SCALE [CONFIGURE_WIDTH CONFIGURE_HEIGHT]
// serves SOCKET in XDG_RUNTIME_DIR with wl_compositor, wl_shm, one
// wl_output (its current mode WIDTH x HEIGHT, its scale SCALE) and
// xdg_wm_base.  The toplevel's first configure asks for CONFIGURE_WIDTH x
// CONFIGURE_HEIGHT (0 0, the default: the client's choice; -1 -1: no
// configure ever comes, so no picture can).  On the first commit of a
// buffer it prints "picture WIDTH HEIGHT" (the buffer's size) and the
// largest pool asked for ("pool BYTES") on standard output, then closes the
// toplevel, as a person closing the window does.  It ends when its client
// goes, or after 30 s.
#include <wayland-server.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "xdg-shell-server-protocol.h"

namespace {

// Main fills this once before the event loop starts, and the request handlers and bind functions
// only read it afterwards. The defaults for the configure size stand when main is given just the
// four required arguments. Numbers are passed on to the client as given, with no clamping, since
// announcing impossible sizes is what the tests use them for.
struct Options {
  int width = 1024;
  int height = 768;
  int scale = 1;
  int configure_width = 0;
  int configure_height = 0;
};

// The size a client gave when it created a wl_buffer, kept as that resource's user data. The
// pixels themselves are never looked at.
struct Buffer {
  int width = 0;
  int height = 0;
};

// State of one wl_surface, allocated in compositor_create_surface and kept as its user data. The
// xdg_surface resource carries the same pointer, so a request on either one reaches this object.
// The wl_resource pointers are borrowed: libwayland owns the resources.
struct Surface {
  // Set by attach and consumed by the next commit; null means that the commit brings no new
  // buffer.
  wl_resource* attached = nullptr;  // a wl_buffer's resource
  wl_resource* toplevel = nullptr;
  wl_resource* xdg_surface = nullptr;
  wl_resource* frame = nullptr;
  // Set once a configure has gone out, so that later commits without a buffer do not send another.
  bool configured = false;
};

Options g_options;
wl_display* g_display = nullptr;
// In bytes, over every pool the client creates or grows, not a sum of them.
long long g_largest_pool = 0;
// One flag for the whole process rather than one per surface: the first buffer committed on any
// surface is the one reported.
bool g_shown = false;

// Serves as the destroy request in several of the tables below. Destroying the resource also runs
// the destructor registered with it, which is how a Buffer or a Surface gets freed.
void no_op_destroy(wl_client* /*client*/, wl_resource* resource) { wl_resource_destroy(resource); }

// wl_buffer
const struct wl_buffer_interface kBufferImplementation = {no_op_destroy};

// Registered as the resource's destructor, so libwayland calls it both when the client destroys
// the buffer and when the client disconnects with the buffer still alive.
void destroy_buffer(wl_resource* resource) {
  delete static_cast<Buffer*>(wl_resource_get_user_data(resource));
}

// wl_shm_pool
void pool_create_buffer(wl_client* client, wl_resource* pool, std::uint32_t id,
                        std::int32_t /*offset*/, std::int32_t width, std::int32_t height,
                        std::int32_t /*stride*/, std::uint32_t /*format*/) {
  // Offset, stride and format are ignored because nothing is ever read from the pool; only the
  // width and height are kept for surface_commit to print.
  wl_resource* resource =
      wl_resource_create(client, &wl_buffer_interface, wl_resource_get_version(pool), id);
  wl_resource_set_implementation(resource, &kBufferImplementation, new Buffer{width, height},
                                 destroy_buffer);
}
// A client may start with a small pool and grow it, so the peak has to be tracked here as well as
// at creation.
void pool_resize(wl_client* /*client*/, wl_resource* /*pool*/, std::int32_t size) {
  if (size > g_largest_pool) g_largest_pool = size;
}
const struct wl_shm_pool_interface kPoolImplementation = {pool_create_buffer, no_op_destroy,
                                                          pool_resize};

// wl_shm
void shm_create_pool(wl_client* client, wl_resource* shm, std::uint32_t id, std::int32_t fd,
                     std::int32_t size) {
  // The descriptor that came with the request belongs to this process. The memory is never mapped,
  // so it is closed at once; otherwise each pool would leave one open.
  close(fd);
  // Pools of 1228800 bytes (640 x 480 x 4) and then 4915200 bytes (1280 x 960 x 4) leave 4915200
  // here; a smaller one afterwards changes nothing.
  if (size > g_largest_pool) g_largest_pool = size;
  wl_resource* resource =
      wl_resource_create(client, &wl_shm_pool_interface, wl_resource_get_version(shm), id);
  wl_resource_set_implementation(resource, &kPoolImplementation, nullptr, nullptr);
}
const struct wl_shm_interface kShmImplementation = {shm_create_pool};

void bind_shm(wl_client* client, void* /*data*/, std::uint32_t version, std::uint32_t id) {
  wl_resource* resource =
      wl_resource_create(client, &wl_shm_interface, static_cast<int>(version), id);
  wl_resource_set_implementation(resource, &kShmImplementation, nullptr, nullptr);
  // ARGB8888 and XRGB8888 are the two formats the protocol expects every compositor to support.
  wl_shm_send_format(resource, WL_SHM_FORMAT_ARGB8888);
  wl_shm_send_format(resource, WL_SHM_FORMAT_XRGB8888);
}

// xdg_toplevel: every request is taken and ignored.
void toplevel_parent(wl_client*, wl_resource*, wl_resource*) {}
void toplevel_string(wl_client*, wl_resource*, const char*) {}
void toplevel_menu(wl_client*, wl_resource*, wl_resource*, std::uint32_t, std::int32_t,
                   std::int32_t) {}
void toplevel_move(wl_client*, wl_resource*, wl_resource*, std::uint32_t) {}
void toplevel_resize(wl_client*, wl_resource*, wl_resource*, std::uint32_t, std::uint32_t) {}
void toplevel_size(wl_client*, wl_resource*, std::int32_t, std::int32_t) {}
void toplevel_plain(wl_client*, wl_resource*) {}
void toplevel_fullscreen(wl_client*, wl_resource*, wl_resource*) {}
// The entries are positional and must follow the order of requests in the protocol. Stubs with the
// same signature are shared: toplevel_string takes the title and the app id, toplevel_size the
// maximum and minimum size. A null entry would not do for ignoring a request, as libwayland aborts
// when it has to dispatch to one.
const struct xdg_toplevel_interface kToplevelImplementation = {
    no_op_destroy,  toplevel_parent,     toplevel_string, toplevel_string, toplevel_menu,
    toplevel_move,  toplevel_resize,     toplevel_size,   toplevel_size,   toplevel_plain,
    toplevel_plain, toplevel_fullscreen, toplevel_plain,  toplevel_plain};

// Sends the first configure at most once. It does nothing until the surface has a toplevel, and a
// negative configure width suppresses it for good: with -1 the client waits for an event that
// never arrives.
void send_configure(Surface& surface) {
  if (surface.configured || surface.toplevel == nullptr || g_options.configure_width < 0) return;
  surface.configured = true;
  // The states array stays empty: the window is told it is neither maximized, fullscreen, resizing
  // nor activated.
  wl_array states;
  wl_array_init(&states);
  xdg_toplevel_send_configure(surface.toplevel, g_options.configure_width,
                              g_options.configure_height, &states);
  wl_array_release(&states);
  // The order matters: xdg_surface.configure closes the sequence, and the client applies the
  // toplevel size sent before it when this event arrives.
  xdg_surface_send_configure(surface.xdg_surface, wl_display_next_serial(g_display));
}

// xdg_surface
void xdg_surface_get_toplevel(wl_client* client, wl_resource* resource, std::uint32_t id) {
  auto* surface = static_cast<Surface*>(wl_resource_get_user_data(resource));
  surface->toplevel =
      wl_resource_create(client, &xdg_toplevel_interface, wl_resource_get_version(resource), id);
  wl_resource_set_implementation(surface->toplevel, &kToplevelImplementation, nullptr, nullptr);
}
void xdg_surface_get_popup(wl_client*, wl_resource*, std::uint32_t, wl_resource*, wl_resource*) {}
void xdg_surface_geometry(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t) {}
void xdg_surface_ack(wl_client*, wl_resource*, std::uint32_t) {}
const struct xdg_surface_interface kXdgSurfaceImplementation = {
    no_op_destroy, xdg_surface_get_toplevel, xdg_surface_get_popup, xdg_surface_geometry,
    xdg_surface_ack};

// xdg_wm_base
void wm_positioner(wl_client* client, wl_resource* resource, std::uint32_t /*id*/) {
  // A protocol error is fatal to the connection, so a client that asks for a positioner is cut off
  // instead of waiting on an object that was never created.
  wl_resource_post_error(resource, XDG_WM_BASE_ERROR_ROLE, "no positioners here");
  (void)client;
}
void wm_get_xdg_surface(wl_client* client, wl_resource* resource, std::uint32_t id,
                        wl_resource* surface_resource) {
  // The wl_surface's state is handed on as the xdg_surface's user data, which lets
  // xdg_surface_get_toplevel store the toplevel where surface_commit finds it.
  auto* surface = static_cast<Surface*>(wl_resource_get_user_data(surface_resource));
  surface->xdg_surface =
      wl_resource_create(client, &xdg_surface_interface, wl_resource_get_version(resource), id);
  wl_resource_set_implementation(surface->xdg_surface, &kXdgSurfaceImplementation, surface,
                                 nullptr);
}
void wm_pong(wl_client*, wl_resource*, std::uint32_t) {}
const struct xdg_wm_base_interface kWmImplementation = {no_op_destroy, wm_positioner,
                                                        wm_get_xdg_surface, wm_pong};

void bind_wm(wl_client* client, void* /*data*/, std::uint32_t version, std::uint32_t id) {
  wl_resource* resource =
      wl_resource_create(client, &xdg_wm_base_interface, static_cast<int>(version), id);
  wl_resource_set_implementation(resource, &kWmImplementation, nullptr, nullptr);
}

// wl_surface
void surface_attach(wl_client*, wl_resource* resource, wl_resource* buffer, std::int32_t,
                    std::int32_t) {
  // Only remembered here; it takes effect at the commit. A null buffer is legal and makes that
  // commit count as one without a buffer.
  static_cast<Surface*>(wl_resource_get_user_data(resource))->attached = buffer;
}
void surface_damage(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                    std::int32_t) {}
void surface_frame(wl_client* client, wl_resource* resource, std::uint32_t id) {
  auto* surface = static_cast<Surface*>(wl_resource_get_user_data(resource));
  surface->frame = wl_resource_create(client, &wl_callback_interface, 1, id);
  wl_resource_set_implementation(surface->frame, nullptr, nullptr, nullptr);
}
void surface_region(wl_client*, wl_resource*, wl_resource*) {}
// Drives the whole exchange. The client's first commit has no buffer and is answered with a
// configure; a later one with a buffer is answered with a release, and the first such buffer is
// also reported and followed by a close.
void surface_commit(wl_client* /*client*/, wl_resource* resource) {
  auto& surface = *static_cast<Surface*>(wl_resource_get_user_data(resource));
  if (surface.frame != nullptr) {
    // Answered at the commit and not at a display refresh, so a client that paces itself by frame
    // callbacks is never held up.
    wl_callback_send_done(surface.frame, 0);
    wl_resource_destroy(surface.frame);
    // A callback fires once; forgetting it keeps the next commit from using the destroyed
    // resource.
    surface.frame = nullptr;
  }
  if (surface.attached == nullptr) {
    send_configure(surface);
    return;
  }
  const auto& buffer = *static_cast<Buffer*>(wl_resource_get_user_data(surface.attached));
  // Released at once because the contents are not needed, so the client may reuse the buffer.
  // Release does not destroy the resource, so the size read through the reference is still there
  // for the printf.
  wl_buffer_send_release(surface.attached);
  surface.attached = nullptr;
  if (g_shown) return;
  g_shown = true;
  // These are buffer pixels: the buffer scale the client sets is ignored, so a 640x480 window
  // drawn at scale 2 prints "picture 1280 960".
  std::printf("picture %d %d\npool %lld\n", buffer.width, buffer.height, g_largest_pool);
  std::fflush(stdout);
  if (surface.toplevel != nullptr) xdg_toplevel_send_close(surface.toplevel);
}
void surface_transform(wl_client*, wl_resource*, std::int32_t) {}
void surface_damage_buffer(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                           std::int32_t) {}
void surface_offset(wl_client*, wl_resource*, std::int32_t, std::int32_t) {}
// Positional like the toplevel table: surface_region takes both the opaque and the input region,
// surface_transform both the buffer transform and the buffer scale.
const struct wl_surface_interface kSurfaceImplementation = {
    no_op_destroy,     surface_attach,        surface_damage, surface_frame,
    surface_region,    surface_region,        surface_commit, surface_transform,
    surface_transform, surface_damage_buffer, surface_offset};

void destroy_surface(wl_resource* resource) {
  delete static_cast<Surface*>(wl_resource_get_user_data(resource));
}

// wl_region
void region_box(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
const struct wl_region_interface kRegionImplementation = {no_op_destroy, region_box, region_box};

// wl_compositor
void compositor_create_surface(wl_client* client, wl_resource* resource, std::uint32_t id) {
  wl_resource* surface =
      wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(resource), id);
  wl_resource_set_implementation(surface, &kSurfaceImplementation, new Surface, destroy_surface);
}
void compositor_create_region(wl_client* client, wl_resource* resource, std::uint32_t id) {
  wl_resource* region =
      wl_resource_create(client, &wl_region_interface, wl_resource_get_version(resource), id);
  wl_resource_set_implementation(region, &kRegionImplementation, nullptr, nullptr);
}
const struct wl_compositor_interface kCompositorImplementation = {compositor_create_surface,
                                                                  compositor_create_region};

void bind_compositor(wl_client* client, void* /*data*/, std::uint32_t version, std::uint32_t id) {
  wl_resource* resource =
      wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
  wl_resource_set_implementation(resource, &kCompositorImplementation, nullptr, nullptr);
}

// wl_output
void output_release(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }
const struct wl_output_interface kOutputImplementation = {output_release};

void bind_output(wl_client* client, void* /*data*/, std::uint32_t version, std::uint32_t id) {
  wl_resource* resource =
      wl_resource_create(client, &wl_output_interface, static_cast<int>(version), id);
  wl_resource_set_implementation(resource, &kOutputImplementation, nullptr, nullptr);
  wl_output_send_geometry(resource, 0, 0, 300, 200, WL_OUTPUT_SUBPIXEL_UNKNOWN, "crt16", "fake",
                          WL_OUTPUT_TRANSFORM_NORMAL);
  // The refresh rate is in millihertz: 60000 is 60 Hz.
  wl_output_send_mode(resource, WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED, g_options.width,
                      g_options.height, 60000);
  // Scale and done exist only from version 2 of wl_output; a client that bound version 1 must not
  // be sent them.
  if (version >= 2) {
    wl_output_send_scale(resource, g_options.scale);
    wl_output_send_done(resource);
  }
}

// Ties the server's life to its client's: when the connection goes, for whatever reason, the event
// loop is told to stop.
void on_client_created(wl_listener* /*listener*/, void* data) {
  // Static because libwayland links the listener itself into the client's list, so it has to
  // outlive this call.
  static wl_listener gone;
  gone.notify = [](wl_listener*, void*) { wl_display_terminate(g_display); };
  wl_client_add_destroy_listener(static_cast<wl_client*>(data), &gone);
}

// Text without leading digits gives 0. "-1" and "2147483647" come through unchanged, which the
// tests rely on.
int number(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 10)); }

}  // namespace

int main(int argc, char** argv) {
  // The configure size comes as a pair or not at all: 5 counts the program name and four
  // arguments, 7 adds the two optional ones.
  if (argc != 5 && argc != 7) {
    std::fprintf(stderr, "usage: %s SOCKET WIDTH HEIGHT SCALE [CONFIGURE_WIDTH CONFIGURE_HEIGHT]\n",
                 argv[0]);
    return 2;
  }
  g_options.width = number(argv[2]);
  g_options.height = number(argv[3]);
  g_options.scale = number(argv[4]);
  if (argc == 7) {
    g_options.configure_width = number(argv[5]);
    g_options.configure_height = number(argv[6]);
  }
  g_display = wl_display_create();
  if (g_display == nullptr || wl_display_add_socket(g_display, argv[1]) != 0) {
    std::fprintf(stderr, "fake_compositor: cannot serve %s\n", argv[1]);
    return 1;
  }
  // The versions limit what a client may use: at 4, wl_compositor surfaces have damage_buffer but
  // not offset, and at 1 xdg_wm_base sends no configure_bounds.
  wl_global_create(g_display, &wl_compositor_interface, 4, nullptr, bind_compositor);
  wl_global_create(g_display, &wl_shm_interface, 1, nullptr, bind_shm);
  wl_global_create(g_display, &wl_output_interface, 2, nullptr, bind_output);
  wl_global_create(g_display, &xdg_wm_base_interface, 1, nullptr, bind_wm);
  static wl_listener created;
  created.notify = on_client_created;
  wl_display_add_client_created_listener(g_display, &created);
  wl_event_loop* loop = wl_display_get_event_loop(g_display);
  wl_event_source* timer = wl_event_loop_add_timer(
      loop,
      [](void*) {
        wl_display_terminate(g_display);
        return 0;
      },
      nullptr);
  // In milliseconds. It stops the loop even when the client hangs or none ever connects; the exit
  // status is 0 then too.
  wl_event_source_timer_update(timer, 30000);
  // Ready: the socket is there.
  std::printf("ready\n");
  // Standard output is fully buffered when it goes to a file, and a test that polls the file for
  // "ready" before starting its client would otherwise not see it.
  std::fflush(stdout);
  wl_display_run(g_display);
  wl_display_destroy(g_display);
  return 0;
}
