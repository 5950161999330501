// What the window display must do itself when SDL runs on X11.  Kept apart so
// that Xlib's headers, with their macros (None, Bool, Status) and their own
// Display, stay out of the rest of the window display.
#pragma once

#include <SDL.h>

namespace crt16::window_x11 {

// Takes Xlib's error reports from here until release_errors().  Xlib's own
// handler prints the error on standard error and ends the process; ours
// keeps quiet and notes an error that names the watched window.  Errors are
// expected: another client may destroy the window, and a GL driver that
// cannot start fails with one before SDL falls back to another renderer.
// Called before SDL_Init, so that SDL's handler, which passes every error on
// to the one it found, passes them to ours.
void catch_errors();
void release_errors();

// Starts watching the X window behind window (nothing on other systems).
// Also asks SDL for the raw X events, where the window's destruction shows.
void watch(SDL_Window* window);

// True once the watched window is gone: its DestroyNotify came in event (an
// SDL_SYSWMEVENT), or an error named it.
bool destroyed(const SDL_Event& event);
bool lost();

}  // namespace crt16::window_x11
