// What the SDL display must do itself when SDL runs on X11.  Kept apart so
// that Xlib's headers, with their macros (None, Bool, Status) and their own
// Display, stay out of the rest of the display.
#pragma once

#include <SDL.h>

namespace crt16::window_x11 {

// Takes Xlib's error reports from here until release_errors().  Xlib's own
// handler prints the error on standard error and ends the process; ours
// keeps quiet and notes an error that names the watched window.  Errors are
// expected: another client may destroy the window.  Called before SDL_Init,
// so that SDL's handler, which passes every error on to the one it found,
// passes them to ours.
//
// The same for a lost connection (the X server went away): Xlib's handler
// prints a line and calls exit(), whose exit handlers would then call into
// SDL, which waits on the dead connection forever.  Ours notes the loss;
// once watch() has run, Xlib returns to SDL instead of ending the process,
// and the display stops calling SDL (connection_lost()).
void catch_errors();
void release_errors();

// Starts watching the X window behind window (nothing on other systems).
// Also asks SDL for the raw X events, where the window's destruction shows.
void watch(SDL_Window* window);

// Looks at a raw X event (an SDL_SYSWMEVENT): notes a key press that
// counts, for take_key().  True once the watched window is gone: its
// DestroyNotify came in event, or an error named it.
bool destroyed(const SDL_Event& event);

// Whether key presses are read from the raw X events (SDL runs on X11 and
// watch() has run): then SDL_KEYDOWN is not looked at, since SDL posts
// none for keys it has no name for (ISO level 5 shift, the group keys).
bool reads_keys();

// Takes one of the raw key presses that count (by the window displays' one
// rule, on the press's first-level keysym, as the X11 display reads it);
// false when there is none.
bool take_key();
bool lost();

// True once Xlib has lost a connection to the X server.
bool connection_lost();

}  // namespace crt16::window_x11
