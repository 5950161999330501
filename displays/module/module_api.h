/* The boundary between a program and a display module, crt16-NAME.so.
 *
 * A program and a module each link their own C++ runtime (a copy linked
 * in, or the shared one in a build without CRT16_STATIC_CXX_RUNTIME), so
 * nothing of C++ crosses here: plain C structs, strings as pointer and
 * length, and one exported entry point, crt16_open_display.  No exception
 * crosses either: every function either side hands the other catches what
 * it calls.  Everything runs on the program's one thread.
 *
 * The programs and their modules are built together from one tree, so the
 * interface keeps no compatibility between its forms: one identity number,
 * CRT16_MODULE_IDENTITY, that both sides compare.  A module refuses a
 * program whose number differs, and the program a display whose number
 * differs, each with one line that says so.  The build derives the number
 * from this file's bytes (displays/module/CMakeLists.txt), so every change
 * to the file gives it a new one. */
#ifndef CRT16_DISPLAYS_MODULE_MODULE_API_H
#define CRT16_DISPLAYS_MODULE_MODULE_API_H

#include <stddef.h>
#include <stdint.h>

#include "displays/module/module_identity.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes that need not end in a NUL. */
typedef struct crt16_bytes {
  const char* data;
  size_t length;
} crt16_bytes;

/* Where a module writes one line that says why something failed: at most
 * capacity - 1 bytes and a terminating NUL. */
typedef struct crt16_why {
  char* data;
  size_t capacity;
} crt16_why;

/* A run of text on the screen, as outtextxy drew it. */
typedef struct crt16_module_text {
  int32_t x; /* the top-left corner of its first glyph */
  int32_t y;
  uint32_t colour;       /* palette index */
  crt16_bytes chars;     /* code page 866, one byte a glyph */
  const uint8_t* glyphs; /* 8 bytes a glyph: rows from the top, bit 7 leftmost */
} crt16_module_text;

/* The screen the display shows.  The pixels belong to the program and stay
 * at the same address while the display is open; the palette is read while
 * the display opens, and does not change. */
typedef struct crt16_module_screen {
  int32_t width;          /* 640 */
  int32_t height;         /* 480 */
  const uint8_t* pixels;  /* width x height palette indices, row by row */
  const uint8_t* palette; /* 16 colours of three bytes: red, green, blue */
  /* The text on the screen now (TextRecord::runs in
   * displays/core/screen.h):
   * sets *count and returns the runs, which stay valid until the next call
   * or until the display closes.  Called with text_context while the
   * display is open, when it makes a frame.  NULL when the program keeps no
   * record of its text. */
  const crt16_module_text* (*text)(void* context, size_t* count);
  void* text_context;
} crt16_module_screen;

/* An open display, filled in by the module.  The program calls close
 * exactly once, after which self is gone. */
typedef struct crt16_module_display {
  uint32_t identity; /* set by the module: CRT16_MODULE_IDENTITY */
  void* self;
  /* Drawing calls between two calls of drawn; 0 for a display that shows
   * only the final screen. */
  uint32_t drawing_interval;
  void (*drawn)(void* self);
  /* Non-zero when the display is also a place keys come from while the
   * program waits; then the three calls below are set. */
  int32_t has_keys;
  int (*key_fd)(void* self);
  int (*key_max_wait_ms)(void* self);
  int (*key_pump)(void* self); /* non-zero: a key was delivered */
  /* Shows the screen for the last time and lets go of it.  Returns non-zero
   * on success, else 0 with why filled. */
  int (*close)(void* self, crt16_why why);
} crt16_module_display;

/* The one function a module exports, called with the program's
 * CRT16_MODULE_IDENTITY.  Returns non-zero with *display filled, or 0 with
 * why filled. */
typedef int (*crt16_open_display_function)(uint32_t identity, crt16_bytes argument,
                                           const crt16_module_screen* screen,
                                           crt16_module_display* display, crt16_why why);

#define CRT16_OPEN_DISPLAY_SYMBOL "crt16_open_display"

#ifdef __cplusplus
}
#endif

#endif
