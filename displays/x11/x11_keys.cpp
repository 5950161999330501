#include "displays/x11/x11_keys.h"

#include <cstdlib>
#include <memory>

namespace crt16::x11 {

namespace {

// The keysyms of the modifier and lock keys (X11/keysymdef.h).
bool is_modifier_symbol(xcb_keysym_t symbol) {
  return (symbol >= 0xFFE1 && symbol <= 0xFFEE)     // Shift_L .. Hyper_R
         || (symbol >= 0xFE01 && symbol <= 0xFE13)  // ISO_Lock .. ISO_Level5_Lock, group keys
         || symbol == 0xFF7E                        // Mode_switch
         || symbol == 0xFF7F                        // Num_Lock
         || symbol == 0xFF14;                       // Scroll_Lock
}

}  // namespace

bool KeyFilter::counts(xcb_connection_t* connection, xcb_keycode_t keycode) {
  std::int8_t& known = known_[keycode];
  if (known == kUnknown) {
    const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, keycode, 1),
                                       nullptr),
        &std::free);
    // A key the server says nothing about counts, as a key should.
    known = kKey;
    if (reply != nullptr && xcb_get_keyboard_mapping_keysyms_length(reply.get()) > 0 &&
        is_modifier_symbol(xcb_get_keyboard_mapping_keysyms(reply.get())[0]))
      known = kModifier;
  }
  return known == kKey;
}

}  // namespace crt16::x11
