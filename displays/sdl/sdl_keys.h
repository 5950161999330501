// SDL's names of the keys the window displays' one rule is about, as the
// keysyms that rule reads (displays/window/modifier_keys.h).
#pragma once

#include <SDL_scancode.h>

#include <cstdint>

namespace crt16 {

// The keysym of the modifier or lock key with this scancode; 0 (a key
// that counts) for every other.
std::uint32_t sdl_keysym(SDL_Scancode code);

}  // namespace crt16
