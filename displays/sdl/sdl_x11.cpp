#include "displays/sdl/sdl_x11.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

#include "displays/window/modifier_keys.h"

namespace crt16::window_x11 {

namespace {

// Xlib calls the handlers from inside whichever call met the error, on the
// program's one thread; plain variables are enough.
XErrorHandler g_previous = nullptr;
XIOErrorHandler g_previous_io = nullptr;
bool g_catching = false;
::Window g_watched = 0;
bool g_lost = false;
bool g_connection_lost = false;
bool g_reads_keys = false;
int g_keys = 0;  // raw key presses that count, not yet taken

int note_error(::Display* /*display*/, XErrorEvent* error) {
  if (g_watched != 0 && error->resourceid == g_watched) g_lost = true;
  return 0;
}

int note_connection_lost(::Display* /*display*/) {
  g_connection_lost = true;
  return 0;
}

// Called by Xlib after note_connection_lost, in place of exit(): returning
// lets the call that met the loss fail, and Xlib answers no call on that
// connection from then on.
void keep_running(::Display* /*display*/, void* /*data*/) {}

}  // namespace

void catch_errors() {
  if (g_catching) return;
  g_previous = XSetErrorHandler(note_error);
  g_previous_io = XSetIOErrorHandler(note_connection_lost);
  g_catching = true;
  g_watched = 0;
  g_lost = false;
  g_connection_lost = false;
  g_reads_keys = false;
  g_keys = 0;
}

void release_errors() {
  if (!g_catching) return;
  XSetErrorHandler(g_previous);
  // After a loss the connection stays as it is, to the end of the process,
  // and any call that meets it again must still not end the process.
  if (!g_connection_lost) XSetIOErrorHandler(g_previous_io);
  g_catching = false;
  g_watched = 0;
}

void watch(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  g_watched = info.info.x11.window;
  XSetIOErrorExitHandler(info.info.x11.display, keep_running, nullptr);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  g_reads_keys = true;
}

bool destroyed(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
      event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return false;
  XEvent x = event.syswm.msg->msg.x11.event;
  if (x.type == KeyPress && g_watched != 0 &&
      window::key_counts(static_cast<std::uint32_t>(XLookupKeysym(&x.xkey, 0))))
    ++g_keys;
  if (x.type == MappingNotify) XRefreshKeyboardMapping(&x.xmapping);
  if (x.type == DestroyNotify && g_watched != 0 && x.xdestroywindow.window == g_watched)
    g_lost = true;
  return g_lost;
}

bool reads_keys() { return g_reads_keys; }

bool take_key() {
  if (g_keys == 0) return false;
  --g_keys;
  return true;
}

bool lost() { return g_lost; }

bool connection_lost() { return g_connection_lost; }

}  // namespace crt16::window_x11
