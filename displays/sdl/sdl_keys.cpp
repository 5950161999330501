/*
 * A stateless switch from SDL scancodes to X11 keysyms, whose result key_counts in sdl_module.cpp
 * hands to the rule the window displays share.
 */
#include "displays/sdl/sdl_keys.h"

#include <X11/keysym.h>

namespace crt16 {

std::uint32_t sdl_keysym(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_LSHIFT:
      return XK_Shift_L;
    case SDL_SCANCODE_RSHIFT:
      return XK_Shift_R;
    case SDL_SCANCODE_LCTRL:
      return XK_Control_L;
    case SDL_SCANCODE_RCTRL:
      return XK_Control_R;
    case SDL_SCANCODE_LALT:
      return XK_Alt_L;
    // SDL's right Alt is AltGr on most layouts.
    case SDL_SCANCODE_RALT:
      return XK_ISO_Level3_Shift;
    case SDL_SCANCODE_LGUI:
      return XK_Super_L;
    case SDL_SCANCODE_RGUI:
      return XK_Super_R;
    case SDL_SCANCODE_MODE:
      return XK_Mode_switch;
    case SDL_SCANCODE_CAPSLOCK:
      return XK_Caps_Lock;
    // SDL has one scancode for Num Lock and the Clear key of Mac keyboards.
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return XK_Num_Lock;
    case SDL_SCANCODE_SCROLLLOCK:
      return XK_Scroll_Lock;
    default:
      // 0 is X's NoSymbol, so a letter such as SDL_SCANCODE_A cannot be mistaken for a modifier.
      return 0;
  }
}

}  // namespace crt16
