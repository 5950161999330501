/*
 * Turns a keycode into its keysym through the server's keyboard mapping, requested ahead and
 * collected only when a key needs it, so asking costs no wait.
 */
#include "displays/x11/x11_keys.h"

#include "displays/window/modifier_keys.h"

namespace crt16::x11 {

void KeyFilter::expect(xcb_get_keyboard_mapping_cookie_t cookie, xcb_keycode_t first,
                       xcb_keycode_t last) {
  pending_ = true;
  cookie_ = cookie;
  first_ = first;
  last_ = last;
}

void KeyFilter::remap(xcb_connection_t* c) {
  // An unread reply would stay queued in XCB once its cookie is overwritten.
  if (pending_) xcb_discard_reply(c, cookie_.sequence);
  mapping_.reset();
  expect(xcb_get_keyboard_mapping(c, first_, static_cast<std::uint8_t>(last_ - first_ + 1)), first_,
         last_);
}

bool KeyFilter::counts(xcb_connection_t* c, xcb_keycode_t keycode,
                       window::Clock::time_point until) {
  if (pending_) {
    // Cleared before the wait, so a late or failed reply is not waited for again: mapping_ stays
    // null and every key counts until the next request.
    pending_ = false;
    window::Waited how = window::Waited::kDone;
    mapping_ =
        window::typed_reply_by<xcb_get_keyboard_mapping_reply_t>(c, cookie_.sequence, until, how);
  }
  if (mapping_ == nullptr || keycode < first_ || keycode > last_) return true;
  const int per_keycode = mapping_->keysyms_per_keycode;
  const int length = xcb_get_keyboard_mapping_keysyms_length(mapping_.get());
  // With first_ 8 and 7 keysyms per keycode, keycode 10 starts at (10 - 8) * 7 = 14.
  const int at = (keycode - first_) * per_keycode;
  if (per_keycode <= 0 || at >= length) return true;
  // The keysym of the key's first level: what the key is, whatever
  // modifiers are held.
  return window::key_counts(xcb_get_keyboard_mapping_keysyms(mapping_.get())[at]);
}

}  // namespace crt16::x11
