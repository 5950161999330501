// The words for the failure every display that needs a desktop shares: the
// display server it would show the screen on (an X server, a Wayland
// compositor) cannot be reached.  One set of words, so that the window
// displays, tried one after another or named alone, say it alike.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/environment.h"

namespace crt16 {

// What every one of them says when the environment names no desktop at all.
inline constexpr std::string_view kNoDesktop =
    "no desktop display reachable (neither DISPLAY nor WAYLAND_DISPLAY is set)";

// "no desktop display reachable (DETAIL)", DETAIL saying which server and
// what went wrong: "DISPLAY=:9: Connection refused".
inline std::string unreachable(std::string_view detail) {
  std::string words = "no desktop display reachable (";
  words += detail;
  words += ')';
  return words;
}

// For a display that reads variable (DISPLAY, WAYLAND_DISPLAY) and finds it
// unset: kNoDesktop when neither variable names a desktop, else
// "no desktop display reachable (VARIABLE is not set)".
inline std::string unset_why(std::string_view variable) {
  if (!environment_set("DISPLAY") && !environment_set("WAYLAND_DISPLAY"))
    return std::string(kNoDesktop);
  return unreachable(std::string(variable) + " is not set");
}

// "NAMED did not answer within 1 s": the server named (as "DISPLAY=:9")
// took longer than deadline.
inline std::string no_answer_within(std::string_view named, std::chrono::milliseconds deadline) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", std::chrono::duration<double>(deadline).count());
  return std::string(named) + " did not answer within " + seconds + " s";
}

}  // namespace crt16
