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
  // wait: anything but a modifier alone.
  [[nodiscard]] bool is_key(std::uint32_t code) const;

 private:
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
};

// Whether a keysym is a modifier, or a lock or group key, that counts as no
// key when pressed alone.
bool is_modifier_keysym(xkb_keysym_t sym);

}  // namespace crt16::wayland
