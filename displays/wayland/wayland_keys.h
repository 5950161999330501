// The keyboard of a Wayland seat as the key wait sees it: the compositor's
// keymap read with xkbcommon, and each key pressed in the window turned into
// its keysym, so that a modifier pressed alone is told from a key.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>

namespace crt16::wayland {

class Keyboard {
 public:
  Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;
  ~Keyboard();

  // The keymap the compositor sent (wl_keyboard.keymap, format xkb v1):
  // size bytes of fd, which is closed here.  Without one (another format,
  // or one that does not compile) keys are told by their evdev code.
  void take_keymap(std::uint32_t format, int fd, std::uint32_t size);

  // wl_keyboard.modifiers, so that keysyms are read at the right level.
  void set_modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                     std::uint32_t group);

  // Whether the key with this evdev code, pressed, is a key for the key
  // wait: by its keysym, the window displays' one rule
  // (displays/window/modifier_keys.h).
  [[nodiscard]] bool is_key(std::uint32_t code) const;

 private:
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
};

}  // namespace crt16::wayland
