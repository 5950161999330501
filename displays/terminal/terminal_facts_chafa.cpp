// What the environment says about the terminal, with chafa's terminal
// database, which knows many more terminals by their variables (foot,
// mlterm, WezTerm, Konsole, ...).  It looks only at the environment and
// sends no queries, so this costs no waiting.
#include <chafa.h>

#include "displays/terminal/terminal_choice.h"

namespace crt16::terminal {

TerminalFacts read_terminal_facts(char** envp) {
  TerminalFacts facts = named_facts(envp);
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), envp);
  if (info == nullptr) return facts;
  const auto have = [&](ChafaTermSeq seq) { return chafa_term_info_have_seq(info, seq) != 0; };
  facts.kitty = facts.kitty || have(CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1);
  facts.sixel = have(CHAFA_TERM_SEQ_BEGIN_SIXELS);
  facts.iterm2 = facts.iterm2 || have(CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE);
  facts.direct_colour = facts.direct_colour || have(CHAFA_TERM_SEQ_SET_COLOR_FG_DIRECT);
  chafa_term_info_unref(info);
  return facts;
}

}  // namespace crt16::terminal
