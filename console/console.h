// The console services the programs call: text screen, keyboard, clock and
// random numbers, with the contracts the programs rely on.
//
// No call lets an exception out: a text the console has no memory to convert
// is dropped, as one that cannot be written is, and getch returns -1 when it
// cannot wait.
//
// Everything lives in namespace crt16 so that the C library's functions of the
// same names stay untouched.  A program names the services it uses with a
// using-declaration inside main, which hides the C library's ones there.
//
// Standard input and output are the streams.  Texts handed in are code page
// 866 bytes; the console writes them in the terminal's own character set.
//
// A program on a terminal: keys typed before and between the getch calls
// are not echoed, from the program's start (console/quiet_input.h, linked in
// by each program), and wait for the next getch.  Every way out puts the
// terminal's settings back: return from main, exit, a signal that ends the
// process, and for the length of a stop (console/restore.h).  When the
// program ends with the cursor after text on a line, such as the closing
// prompt, the line is ended (CR LF), so the shell's prompt starts a line of
// its own; redirected output gets no such line end.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/key_source.h"

namespace crt16 {

// Blanks the text screen in the colours in force and puts the cursor at the
// top-left corner.  Writes nothing when standard output is not a terminal, so
// a redirected file holds only the program's text.  Its bytes follow the
// text held before them, in the same write.
void clrscr() noexcept;

// Formats like the C library's printf ("%i", "%4i", "%s", ...) and writes the
// result to standard output.  Each "\n" is written as CR LF, to a terminal and
// to a file alike.  The text is held and written in one piece at the latest
// before the next getch begins to wait, when the process ends (by a signal
// too, on a terminal), when 64 KiB are held, or at flush_output.  A write
// that fails (full disk, closed pipe) ends the run there with status 1,
// saying why on standard error unless the reader went away.  The result is the number of code page
// 866 bytes formatted.
int printf(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));

// Waits for one key and returns its first byte (0..255).  No echo, no Enter;
// Ctrl-C, Ctrl-Z and Ctrl-\ are ordinary keys, and a key that sends several
// bytes (arrows, function keys, a UTF-8 character) counts once with all its
// bytes consumed; a terminal's answer to a query (device attributes) is
// consumed and is not a key.  The terminal's settings are restored before it
// returns, and on every other way out; stopped from outside (kill -TSTP) the
// wait gives the terminal back, and once continued in the foreground it
// takes it again and goes on waiting.  When standard input is not a terminal
// one byte is the key; at end of input, or with standard input closed, it
// returns -1 at once (unless a key source, below, is still there to wait
// for).
int getch() noexcept;

// Seeds the generator with the calendar time in seconds, cut to 16 bits.
void randomize();

// The next value of the generator, uniform over 0..32767.  Defined by the
// generator library a build links (crt16_console_rng, or a test's scripted
// one), which the console's own code never calls, so the libraries link in
// any order.
int rand();

// (rand() * num) / 32768 in 32-bit arithmetic: 0..num-1 for a positive num.
inline std::int16_t random(std::int16_t num) {
  const std::int32_t product = static_cast<std::int32_t>(rand()) * num;
  return static_cast<std::int16_t>(product / 32768);
}

// Restarts the generator's sequence from seed.
void srand(std::uint16_t seed);

// Writes the text printf holds now, as getch does before it waits; for
// whatever writes to the terminal beside the console (a display) and must
// come after that text.
void flush_output() noexcept;

// Writes pending output (and the line end a terminal still needs, as above),
// restores the terminal and ends the process with the status's low 8 bits.
[[noreturn]] void exit(std::int16_t status) noexcept;

// Makes getch also wait for source (nullptr removes it).  The caller keeps
// ownership and removes the source before destroying it.
void set_key_source(KeySource* source) noexcept;

// Puts bytes read from standard input back in front of it: the next getch
// takes its key from them first.  For a display that read keys typed while
// it waited for its terminal's answer to a query.
void unread_input(std::string_view bytes);

}  // namespace crt16
