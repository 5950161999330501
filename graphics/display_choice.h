// The choice of display that CRT16_DISPLAY makes, among the kinds this
// build has (displays/registry.h) and those tests add.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "displays/core/display.h"
#include "displays/core/screen.h"

namespace crt16 {

// Adds a kind to those CRT16_DISPLAY can name, after the ones built in
// (tests add their own).
void register_display(const DisplayKind& kind);

// The kinds known, in the order they were added.
std::span<const DisplayKind> display_kinds();

// The outcome of choosing a display.
struct DisplayChoice {
  std::unique_ptr<Display> display;  // nullptr: no display could be started
  std::string_view name;             // the started display's kind, for its lines
  // What the line on standard error says, or empty.  It may hold what came
  // from outside (CRT16_DISPLAY's value, a server's words); initgraph
  // writes it as an error line (base/error_line.h), with its prefix and
  // every control character escaped.
  std::string message;
};

// Chooses and starts the display that value (CRT16_DISPLAY, nullptr when
// unset) names:
//   "none"          no display;
//   "KIND" or "KIND:ARG" that kind, with the message of its failure
//                   ("KIND: why");
//   "FAMILY"        the kinds of that family from the lowest rank up, the
//                   first that starts (with the message of each failure
//                   when none does, "K1, K2: why; K3: other why");
//   unset or empty  the usable-unasked kinds from the lowest rank up, the
//                   first that starts (with the message of the first
//                   failure when none does); when no kind is usable, none,
//                   with a message giving each kind's unusable_why;
//   anything else   no display, and a message naming the accepted values.
// Trying FAMILY or the unset choice, a kind that fails after taking
// kOpenDeadline or longer has its line ("crt16: NAME: why") written to
// standard error at once, and left out of the message, whether or not a
// later kind starts.
DisplayChoice choose_display(const char* value, const Screen& screen);

}  // namespace crt16
