/*
 * Sorts keysyms with a single switch: the listed ones do not count, and whatever is not listed, 0
 * included, does.
 */
#include "displays/window/modifier_keys.h"

#include <X11/keysym.h>

namespace crt16::window {

bool key_counts(std::uint32_t keysym) {
  switch (keysym) {
    // The modifiers proper and the lock keys.
    case XK_Shift_L:
    case XK_Shift_R:
    case XK_Control_L:
    case XK_Control_R:
    case XK_Caps_Lock:
    case XK_Shift_Lock:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Super_L:
    case XK_Super_R:
    case XK_Hyper_L:
    case XK_Hyper_R:
    case XK_Num_Lock:
    case XK_Scroll_Lock:
    // AltGr and the other level and group keys of ISO 9995.
    case XK_Mode_switch:  // also XK_ISO_Group_Shift
    case XK_ISO_Lock:
    case XK_ISO_Level2_Latch:
    case XK_ISO_Level3_Shift:
    case XK_ISO_Level3_Latch:
    case XK_ISO_Level3_Lock:
    case XK_ISO_Level5_Shift:
    case XK_ISO_Level5_Latch:
    case XK_ISO_Level5_Lock:
    // XK_ISO_Group_Shift has no label of its own because it equals XK_Mode_switch, and a duplicate
    // case value does not compile.
    case XK_ISO_Group_Latch:
    case XK_ISO_Group_Lock:
    case XK_ISO_Next_Group:
    case XK_ISO_Next_Group_Lock:
    case XK_ISO_Prev_Group:
    case XK_ISO_Prev_Group_Lock:
    case XK_ISO_First_Group:
    case XK_ISO_First_Group_Lock:
    case XK_ISO_Last_Group:
    case XK_ISO_Last_Group_Lock:
      return false;
    // A modifier missing from the list lands here and ends the wait as soon as it is pressed,
    // before the key it was meant to modify.
    default:
      return true;
  }
}

}  // namespace crt16::window
