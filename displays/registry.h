// The displays this build has (displays/registry.cpp), for the choice that
// CRT16_DISPLAY makes.
#pragma once

#include <span>

#include "displays/core/display.h"

namespace crt16 {

// The kind of every display this build has, in a fixed order (the order the
// accepted values of CRT16_DISPLAY are listed in).
std::span<const DisplayKind> builtin_displays();

}  // namespace crt16
