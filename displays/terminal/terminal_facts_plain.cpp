// What the environment says about the terminal, in a build without chafa:
// only what the variables state by name.
#include "displays/terminal/terminal_choice.h"

namespace crt16::terminal {

TerminalFacts read_terminal_facts(char** envp) { return named_facts(envp); }

}  // namespace crt16::terminal
