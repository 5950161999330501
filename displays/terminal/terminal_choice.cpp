/*
 * Turns environment variables into a drawing choice in two steps. named_facts collects flags
 * through environment_value, and choose maps them to a protocol, colour depth, block set and
 * whether to query the terminal. Between the two, read_terminal_facts may add database facts,
 * unless known_by_name says they are already settled. Nothing here keeps state or touches the
 * terminal.
 */
#include "displays/terminal/terminal_choice.h"

#include <charconv>
#include <cstring>

namespace crt16::terminal {

const char* environment_value(char** envp, std::string_view name) {
  if (envp == nullptr || name.empty()) return nullptr;
  // Most entries differ from the name in their first byte.
  for (char** entry = envp; *entry != nullptr; ++entry) {
    // strncmp stops at the entry's end, so after a match index name.size() is at worst its
    // terminator. The '=' test keeps TERM from matching TERM_PROGRAM=x.
    if ((*entry)[0] == name[0] && std::strncmp(*entry, name.data(), name.size()) == 0 &&
        (*entry)[name.size()] == '=')
      return *entry + name.size() + 1;
  }
  return nullptr;
}

TerminalFacts named_facts(char** envp) {
  TerminalFacts facts;
  if (const char* term = environment_value(envp, "TERM"); term != nullptr) facts.term = term;
  facts.multiplexer =
      environment_value(envp, "TMUX") != nullptr || environment_value(envp, "STY") != nullptr;
  // STY wins when both are set; with TMUX alone, TERM=screen-256color does not count as GNU
  // screen.
  facts.gnu_screen = environment_value(envp, "STY") != nullptr ||
                     (environment_value(envp, "TMUX") == nullptr &&
                      std::string_view(facts.term).starts_with("screen"));
  facts.kitty = facts.term == "xterm-kitty";
  const char* program = environment_value(envp, "TERM_PROGRAM");
  facts.iterm2 = program != nullptr && std::string_view(program) == "iTerm.app";
  const char* colorterm = environment_value(envp, "COLORTERM");
  if (colorterm != nullptr) {
    const std::string_view c(colorterm);
    facts.direct_colour = c == "truecolor" || c == "24bit";
  }
  // xterm says it is xterm, and which patch, in XTERM_VERSION ("XTerm(379)");
  // it has shown 24-bit colours exactly since patch 331.
  if (const char* xterm = environment_value(envp, "XTERM_VERSION"); xterm != nullptr) {
    const std::string_view v(xterm);
    const std::size_t open = v.find('(');
    int patch = 0;
    // "XTerm(379)" parses from the 3 and stops at ')', giving 379; with no parenthesis or no
    // digits, patch stays 0.
    if (open != std::string_view::npos)
      std::from_chars(v.data() + open + 1, v.data() + v.size(), patch);
    facts.xterm = true;
    facts.direct_colour = facts.direct_colour || patch >= 331;
  }
  facts.direct_colour = facts.direct_colour || facts.kitty || facts.iterm2;
  // The sixel terminals whose names say so, known without a database (which
  // takes longer to load than the picture takes to draw).
  const std::string_view term = facts.term;
  facts.sixel = term.starts_with("foot") || term.starts_with("mlterm") ||
                term.starts_with("yaft") ||
                (program != nullptr && std::string_view(program) == "WezTerm");
  return facts;
}

// COLORTERM alone does not count: it settles colour but no protocol.
bool known_by_name(const TerminalFacts& facts) {
  const std::string_view term = facts.term;
  return facts.multiplexer || term.starts_with("tmux") || term.starts_with("screen") ||
         term == "linux" || term == "dumb" || facts.kitty || facts.iterm2 || facts.sixel ||
         facts.xterm;
}

Choice choose(const TerminalFacts& facts) {
  Choice choice;
  choice.colours = facts.direct_colour && !facts.gnu_screen ? Colours::kDirect : Colours::k256;
  const std::string_view term = facts.term;
  // Tested before the protocols, so TERM=xterm-kitty inside tmux still gets text art, with the
  // colours set above.
  if (facts.multiplexer || term.starts_with("tmux") || term.starts_with("screen")) return choice;
  if (term == "linux") {
    choice.blocks = Blocks::kHalves;
    return choice;
  }
  if (facts.kitty) {
    choice.protocol = Protocol::kKitty;
  } else if (facts.iterm2) {
    choice.protocol = Protocol::kIterm2;
  } else if (facts.sixel) {
    choice.protocol = Protocol::kSixel;
  } else {
    // xterm lands here too; text art stands unless the answer lists sixel.
    choice.ask = true;
  }
  return choice;
}

}  // namespace crt16::terminal
