// Which key presses in the X11 window count as the key getch waits for:
// the window displays' one rule (displays/window/modifier_keys.h), applied
// to the keysym the server's keyboard mapping gives a keycode.
#pragma once

#include <xcb/xcb.h>

#include "displays/xcb/x_reply.h"
#include "displays/xcb/x_wait.h"

namespace crt16::x11 {

class KeyFilter {
 public:
  // The mapping of keycodes first..last, asked for with cookie and read
  // at the first key pressed.
  void expect(xcb_get_keyboard_mapping_cookie_t cookie, xcb_keycode_t first, xcb_keycode_t last);

  // Whether a press of keycode counts.  The first press after expect()
  // reads the mapping, no later than `until`; a key the mapping says
  // nothing about counts, as a key should.
  bool counts(xcb_connection_t* c, xcb_keycode_t keycode, window::Clock::time_point until);

  // The keyboard mapping changed: it is asked for again.
  void remap(xcb_connection_t* c);

 private:
  bool pending_ = false;
  xcb_get_keyboard_mapping_cookie_t cookie_{};
  xcb_keycode_t first_ = 0;
  xcb_keycode_t last_ = 0;
  window::Reply<xcb_get_keyboard_mapping_reply_t> mapping_;
};

}  // namespace crt16::x11
