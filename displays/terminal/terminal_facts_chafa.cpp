// What the environment says about the terminal, with chafa's terminal
// database, which knows many more terminals by their variables (foot,
// mlterm, WezTerm, Konsole, ...).  It looks only at the environment and
// sends no queries, so this costs no waiting.
//
// chafa is opened here, by its soname, only for a terminal its name leaves
// unknown: with glib and pcre2 it takes longer to load than the rest of the
// display, and kitty, the multiplexers and the Linux console need none of
// it.  Where it cannot be loaded, the display knows the terminal by name and
// by its answer to the device-attributes query, as a build without it does.
#include <chafa.h>
#include <dlfcn.h>

#include "base/dynamic_symbol.h"
#include "displays/terminal/terminal_choice.h"

namespace crt16::terminal {
namespace {

// The calls of chafa's the facts need, each once: the field that holds it,
// and its name in chafa.
#define CRT16_CHAFA_CALLS(X)                   \
  X(db_get_default, chafa_term_db_get_default) \
  X(db_detect, chafa_term_db_detect)           \
  X(have_seq, chafa_term_info_have_seq)        \
  X(unref, chafa_term_info_unref)

struct Chafa {
// A declaration: its names cannot be put in parentheses.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define CRT16_CHAFA_FIELD(field, symbol) decltype(&symbol) field = nullptr;
  CRT16_CHAFA_CALLS(CRT16_CHAFA_FIELD)
#undef CRT16_CHAFA_FIELD
};

// chafa, opened on first use and kept to the end of the process (glib is
// not made to be unloaded); nullptr when it cannot be opened.
const Chafa* chafa() {
  static const Chafa* const loaded = []() -> const Chafa* {
    void* library = dlopen(CRT16_CHAFA_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static Chafa calls;
    // Every call found, in the list's order, or the first missing stops it.
#define CRT16_CHAFA_FIND(field, symbol) &&find_function(library, #symbol, calls.field)
    const bool found = true CRT16_CHAFA_CALLS(CRT16_CHAFA_FIND);
#undef CRT16_CHAFA_FIND
    if (!found) return nullptr;
    return &calls;
  }();
  return loaded;
}

}  // namespace

TerminalFacts read_terminal_facts(char** envp) {
  TerminalFacts facts = named_facts(envp);
  if (known_by_name(facts)) return facts;
  const Chafa* c = chafa();
  if (c == nullptr) return facts;
  ChafaTermInfo* info = c->db_detect(c->db_get_default(), envp);
  if (info == nullptr) return facts;
  const auto have = [&](ChafaTermSeq seq) { return c->have_seq(info, seq) != 0; };
  facts.kitty = facts.kitty || have(CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1);
  facts.sixel = have(CHAFA_TERM_SEQ_BEGIN_SIXELS);
  facts.iterm2 = facts.iterm2 || have(CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE);
  facts.direct_colour = facts.direct_colour || have(CHAFA_TERM_SEQ_SET_COLOR_FG_DIRECT);
  c->unref(info);
  return facts;
}

}  // namespace crt16::terminal
