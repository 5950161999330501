#include "displays/wayland/wayland_keys.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client-protocol.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <array>
#include <string>

#include "displays/window/modifier_keys.h"

namespace crt16::wayland {

namespace {

// evdev codes (linux/input-event-codes.h) of the modifier and lock keys,
// for a seat that sends no keymap.
constexpr std::array<std::uint32_t, 13> kModifierCodes = {29 /*left ctrl*/,
                                                          42 /*left shift*/,
                                                          54 /*right shift*/,
                                                          56 /*left alt*/,
                                                          58 /*caps lock*/,
                                                          69 /*num lock*/,
                                                          70 /*scroll lock*/,
                                                          97 /*right ctrl*/,
                                                          100 /*right alt*/,
                                                          125 /*left meta*/,
                                                          126 /*right meta*/,
                                                          127 /*compose*/,
                                                          464 /*fn*/};

// An X keycode is the evdev code plus 8.
constexpr std::uint32_t kEvdevToXkb = 8;

}  // namespace

Keyboard::Keyboard() : context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {}

Keyboard::~Keyboard() {
  xkb_state_unref(state_);
  xkb_keymap_unref(keymap_);
  xkb_context_unref(context_);
}

void Keyboard::take_keymap(std::uint32_t format, int fd, std::uint32_t size) {
  xkb_state_unref(state_);
  xkb_keymap_unref(keymap_);
  state_ = nullptr;
  keymap_ = nullptr;
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && context_ != nullptr && size > 0) {
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text != MAP_FAILED) {
      // The keymap ends in a NUL within size.
      keymap_ = xkb_keymap_new_from_string(context_, static_cast<const char*>(text),
                                           XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
      munmap(text, size);
    }
    if (keymap_ != nullptr) state_ = xkb_state_new(keymap_);
  }
  ::close(fd);
}

void Keyboard::set_modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                             std::uint32_t group) {
  if (state_ != nullptr) xkb_state_update_mask(state_, depressed, latched, locked, 0, 0, group);
}

bool Keyboard::is_key(std::uint32_t code) const {
  if (state_ == nullptr) {
    for (const std::uint32_t modifier : kModifierCodes)
      if (code == modifier) return false;
    return true;
  }
  const xkb_keycode_t key = code + kEvdevToXkb;
  const xkb_keysym_t sym = xkb_state_key_get_one_sym(state_, key);
  if (sym != XKB_KEY_NoSymbol) return window::key_counts(sym);
  // Nothing at the level the modifiers choose (or several keysyms): the
  // key's first level decides, and a key with no keysym at all is a key.
  const xkb_keysym_t* plain = nullptr;
  const int count = xkb_keymap_key_get_syms_by_level(
      keymap_, key, xkb_state_key_get_layout(state_, key), 0, &plain);
  return count <= 0 || window::key_counts(plain[0]);
}

}  // namespace crt16::wayland
