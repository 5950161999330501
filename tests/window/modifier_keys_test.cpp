// The window displays' one rule for which key presses end the wait, by
// keysym, and SDL's scancodes named as those keysyms: a modifier, level,
// group or lock key alone does not count, every other key does.
#include "displays/window/modifier_keys.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "displays/sdl/sdl_keys.h"

namespace crt16::window {
namespace {

// Rows of both outcomes are needed: a key_counts that returned true for everything would fail the
// first group, one that returned false the second.
TEST(KeyCounts, EveryKeyButTheModifiersLevelGroupAndLockKeys) {
  struct Case {
    const char* name;
    std::uint32_t keysym;
    bool counts;
  };
  // The keysyms' values interleave, so a single range test cannot pass: Scroll_Lock (0xFF14) lies
  // between Return (0xFF0D) and Escape (0xFF1B), and dead_acute (0xFE51) shares its high byte with
  // ISO_Level3_Shift (0xFE03).
  const Case cases[] = {
      {"Shift_L", XK_Shift_L, false},
      {"Shift_R", XK_Shift_R, false},
      {"Control_L", XK_Control_L, false},
      {"Control_R", XK_Control_R, false},
      {"Alt_L", XK_Alt_L, false},
      {"Alt_R", XK_Alt_R, false},
      {"Meta_L", XK_Meta_L, false},
      {"Super_L", XK_Super_L, false},
      {"Super_R", XK_Super_R, false},
      {"Hyper_L", XK_Hyper_L, false},
      {"ISO_Level3_Shift (AltGr)", XK_ISO_Level3_Shift, false},
      {"ISO_Level3_Lock", XK_ISO_Level3_Lock, false},
      {"ISO_Level5_Shift", XK_ISO_Level5_Shift, false},
      {"ISO_Level5_Lock", XK_ISO_Level5_Lock, false},
      {"Mode_switch (ISO_Group_Shift)", XK_Mode_switch, false},
      {"ISO_Next_Group", XK_ISO_Next_Group, false},
      {"ISO_Prev_Group", XK_ISO_Prev_Group, false},
      {"ISO_First_Group", XK_ISO_First_Group, false},
      {"ISO_Last_Group_Lock", XK_ISO_Last_Group_Lock, false},
      {"Caps_Lock", XK_Caps_Lock, false},
      {"Num_Lock", XK_Num_Lock, false},
      {"Scroll_Lock", XK_Scroll_Lock, false},
      {"q", XK_q, true},
      {"space", XK_space, true},
      {"Return", XK_Return, true},
      {"Escape", XK_Escape, true},
      {"F1", XK_F1, true},
      {"KP_Enter", XK_KP_Enter, true},
      {"Cyrillic_a", XK_Cyrillic_a, true},
      {"dead_acute (a key of its own)", XK_dead_acute, true},
      {"NoSymbol (nothing known)", 0, true},
  };
  // EXPECT_EQ goes on after a failure, so one run reports every wrong row, told apart by its name.
  for (const Case& c : cases) EXPECT_EQ(key_counts(c.keysym), c.counts) << c.name;
}

// Only the composed result is checked, scancode to keysym to verdict, so either side's keysym
// would do for a modifier.
TEST(SdlKeysym, NamesSdlsModifiersSoThatTheOneRuleTurnsThemAway) {
  // Keysym 0 counts as a key, so a modifier that sdl_keysym turned into 0 would end the wait and
  // fail here.
  for (const SDL_Scancode code :
       {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL,
        SDL_SCANCODE_LALT, SDL_SCANCODE_RALT, SDL_SCANCODE_LGUI, SDL_SCANCODE_RGUI,
        SDL_SCANCODE_MODE, SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_NUMLOCKCLEAR,
        SDL_SCANCODE_SCROLLLOCK})
    EXPECT_FALSE(key_counts(sdl_keysym(code))) << "scancode " << static_cast<int>(code);
  // These would pass even as keysym 0, the unknown scancode included.
  for (const SDL_Scancode code : {SDL_SCANCODE_Q, SDL_SCANCODE_SPACE, SDL_SCANCODE_RETURN,
                                  SDL_SCANCODE_ESCAPE, SDL_SCANCODE_UNKNOWN})
    EXPECT_TRUE(key_counts(sdl_keysym(code))) << "scancode " << static_cast<int>(code);
}

}  // namespace
}  // namespace crt16::window
