#include "displays/sdl/sdl_x11.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace crt16::window_x11 {

namespace {

// Xlib calls the handler from inside whichever call met the error, on the
// program's one thread; plain variables are enough.
XErrorHandler g_previous = nullptr;
bool g_catching = false;
::Window g_watched = 0;
bool g_lost = false;

int note_error(::Display* /*display*/, XErrorEvent* error) {
  if (g_watched != 0 && error->resourceid == g_watched) g_lost = true;
  return 0;
}

}  // namespace

void catch_errors() {
  if (g_catching) return;
  g_previous = XSetErrorHandler(note_error);
  g_catching = true;
  g_watched = 0;
  g_lost = false;
}

void release_errors() {
  if (!g_catching) return;
  XSetErrorHandler(g_previous);
  g_catching = false;
  g_watched = 0;
}

void watch(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  g_watched = info.info.x11.window;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool destroyed(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
      event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return false;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type == DestroyNotify && g_watched != 0 && x.xdestroywindow.window == g_watched)
    g_lost = true;
  return g_lost;
}

bool lost() { return g_lost; }

}  // namespace crt16::window_x11
