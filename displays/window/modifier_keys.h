// The one rule for which key presses count as the key getch waits for, in
// every window display: every key but those a person presses on the way to
// another key.  Those are the modifiers (Shift, Control, Alt, Meta, Super,
// Hyper, AltGr as ISO level 3 shift, ISO level 5 shift, Mode_switch), the
// keys that choose a keyboard group (ISO next/previous/first/last group and
// their locks) and the lock keys (Caps, Shift, Num, Scroll, ISO level
// locks).
//
// Keys are named by their keysyms (X11/keysym.h), which X servers and
// Wayland compositors (through xkbcommon) both use; a display whose
// library names keys its own way translates them into keysyms first.
#pragma once

#include <cstdint>

namespace crt16::window {

// Whether a press of the key with this keysym ends the wait.  0
// (NoSymbol, a key nothing is known about) counts, as a key should.
bool key_counts(std::uint32_t keysym);

}  // namespace crt16::window
