// Which key presses in the X11 window count as the key getch waits for:
// every key but the modifiers and lock keys (Shift, Control, Alt, Super,
// AltGr, Caps Lock, Num Lock...), which a person presses on the way to
// another key.
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>

namespace crt16::x11 {

class KeyFilter {
 public:
  // Whether a press of keycode counts.  The first press of each keycode
  // asks the server for its symbol (one round trip); later ones are known.
  bool counts(xcb_connection_t* connection, xcb_keycode_t keycode);
  // The keyboard mapping changed: every keycode is asked about again.
  void forget() { known_.fill(kUnknown); }

 private:
  static constexpr std::int8_t kUnknown = 0;
  static constexpr std::int8_t kKey = 1;
  static constexpr std::int8_t kModifier = -1;
  std::array<std::int8_t, 256> known_{};
};

}  // namespace crt16::x11
