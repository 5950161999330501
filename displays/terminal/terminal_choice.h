// How the terminal display draws in the terminal it finds: from what the
// environment says about the terminal and, where that says nothing, from the
// terminal's answer to the device-attributes query (terminal_answer.h).
#pragma once

#include <string>
#include <string_view>

#include "displays/terminal/terminal_encode.h"

namespace crt16::terminal {

// What the environment says about the terminal.
struct TerminalFacts {
  std::string term;          // TERM, empty when unset
  bool multiplexer = false;  // inside tmux or screen (TMUX or STY set)
  // Inside GNU screen: STY set, or TERM screen* outside tmux.  Screen (up
  // to 4.9, Debian 12's) drops 24-bit colours and passes 256 on when the
  // terminal it runs in has them, whatever COLORTERM it inherited says.
  bool gnu_screen = false;
  // From the terminal database (chafa's, where the build has it).
  bool kitty = false;
  bool sixel = false;
  bool iterm2 = false;
  bool direct_colour = false;  // 24-bit colour (the database, or COLORTERM)
  // xterm itself (XTERM_VERSION set), which its answer to the device
  // attributes query says more of.
  bool xterm = false;
};

// The value of NAME in envp (NAME=value entries, null-terminated), or
// nullptr.
const char* environment_value(char** envp, std::string_view name);

// The facts that envp states by name: TERM; TMUX or STY; kitty by
// TERM=xterm-kitty, iTerm2 by TERM_PROGRAM=iTerm.app, both with 24-bit
// colour; sixel by TERM foot*, mlterm*, yaft* or TERM_PROGRAM=WezTerm;
// xterm by XTERM_VERSION, with 24-bit colour from its patch 331 on; 24-bit
// colour by COLORTERM=truecolor or 24bit.
TerminalFacts named_facts(char** envp);

// Whether the named facts already decide how to draw (a multiplexer, the
// Linux console, TERM=dumb, kitty, iTerm2, a sixel terminal by name, xterm,
// whose answer to the query tells the rest), so a terminal database could
// add nothing.
bool known_by_name(const TerminalFacts& facts);

// Reads the facts from envp.  Defined once per build: named_facts with
// what chafa's terminal database adds for a terminal not known_by_name
// (chafa is loaded only then, and where it cannot be loaded the named facts
// stand alone), or named_facts alone in a build without chafa (which then
// finds every other sixel terminal by its answer to the query).
TerminalFacts read_terminal_facts(char** envp);

struct Choice {
  Protocol protocol = Protocol::kTextArt;
  Colours colours = Colours::k256;
  Blocks blocks = Blocks::kQuadrants;
  // Ask the device attributes, and draw sixel if the answer lists them;
  // with them, whether the terminal keeps 24-bit colours, which its report
  // decides over colours.
  bool ask = false;
  friend bool operator==(const Choice&, const Choice&) = default;
};

// The choice for a terminal:
//   tmux or screen (TMUX/STY, or TERM tmux* / screen*): text art, no query
//     (a multiplexer passes no images on, and answers the query itself);
//     under GNU screen in 256 colours (the palette's nearest in the cube);
//   the Linux console: text art in half blocks, no query;
//   kitty, iTerm2, sixel known from the environment: that protocol;
//   any other: text art, after asking whether it draws sixel (and, for the
//     art's colours, whether it keeps 24-bit ones).
Choice choose(const TerminalFacts& facts);

}  // namespace crt16::terminal
