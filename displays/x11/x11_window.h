// The X11 display's window as it is set up: the atoms it names, its size
// from the desktop's work area, the properties a window manager reads
// (title, class, position and size asked for, the close message), and the
// screen's refresh rate from RandR.  Events and presenting are the
// display's (x11_module.cpp).
#pragma once

#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <chrono>
#include <string>

#include "displays/core/screen.h"
#include "displays/window/frame.h"
#include "displays/x11/x11_picture.h"
#include "displays/xcb/x_reply.h"
#include "displays/xcb/x_wait.h"

namespace crt16::x11 {

// The atoms the display uses, each named once: X(member, "NAME").
#define CRT16_X11_ATOMS(X)                                   \
  X(wm_protocols, "WM_PROTOCOLS")                            \
  X(wm_delete_window, "WM_DELETE_WINDOW")                    \
  X(net_wm_name, "_NET_WM_NAME")                             \
  X(utf8_string, "UTF8_STRING")                              \
  X(net_workarea, "_NET_WORKAREA")                           \
  X(net_supporting_wm_check, "_NET_SUPPORTING_WM_CHECK")     \
  X(net_request_frame_extents, "_NET_REQUEST_FRAME_EXTENTS") \
  X(net_frame_extents, "_NET_FRAME_EXTENTS")

struct Atoms {
#define CRT16_X11_ATOM_MEMBER(member, name) xcb_atom_t member = XCB_ATOM_NONE;
  CRT16_X11_ATOMS(CRT16_X11_ATOM_MEMBER)
#undef CRT16_X11_ATOM_MEMBER
};

// The largest work area believed: anything larger is a desktop's mistake,
// and the screen's own size is used instead.
inline constexpr int kLargestWorkArea = 32767;

// The window, once made.
struct Window {
  xcb_window_t id = 0;
  xcb_gcontext_t gc = 0;
  Atoms atoms;
  PixelFormat format;
  window::Rect asked{};  // where and how large it was asked to be
  int screen_width = 0;  // the X screen's size: no picture is drawn larger
  int screen_height = 0;
  Reply<xcb_shm_query_version_reply_t> shm_version;  // nullptr: no MIT-SHM
  // The RandR answers still to be read for the refresh rate.
  bool rate_asked = false;
  xcb_randr_query_version_cookie_t randr_version{};
  xcb_randr_get_screen_resources_current_cookie_t resources{};
  // The keyboard's mapping, asked for at once and read at the first key.
  xcb_get_keyboard_mapping_cookie_t keymap{};
  xcb_keycode_t min_keycode = 0;
  xcb_keycode_t max_keycode = 0;
};

// Makes and maps the window on screen number `number`, titled `title`,
// every round trip no later than `until`.  False with why set to one line.
bool create_window(xcb_connection_t* c, int number, const Palette& palette,
                   const std::string& title, Clock::time_point until, Window& window,
                   std::string& why);

// The screen's refresh rate in Hz from the RandR answers create_window
// asked for (a round trip more for the CRTCs), read no later than `until`;
// 0 when RandR does not tell.
double refresh_rate(xcb_connection_t* c, Window& window, Clock::time_point until);

}  // namespace crt16::x11
