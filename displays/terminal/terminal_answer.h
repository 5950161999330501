// The terminal's answer to the device-attributes query (ESC [ c), and to
// the question before it of whether it keeps 24-bit colours, told apart
// from the keys typed around them.  The bytes are cut into keys and
// answers by the console's one parser of terminal input
// (console/terminal_input.h), read by its one reader
// (console/terminal_reader.h); here is what the display makes of them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/terminal_input.h"
#include "console/terminal_reader.h"

namespace crt16::terminal {

// The query whose answer tells whether the terminal draws sixel.
inline constexpr std::string_view kAttributesQuery = "\x1b[c";

// Written just before kAttributesQuery, in the same write: a background in
// 24-bit form, the request for the terminal's report of its attributes
// (DECRQSS for SGR), then attributes reset.  A terminal that keeps 24-bit
// colours reports the background as it was set; one that keeps fewer
// reports the colour it made of it (48;5;16); most that do not know the
// request say nothing.  Terminals answer in order, so once the device
// attributes have come this answer has come or never will: asking costs no
// wait.
inline constexpr std::string_view kDirectColourQuery = "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m";

// What a report of the attributes (ESC P 1 $ r ... m ESC \, or with 0 as
// older xterm sends it; the bytes of the whole string) says of the background kDirectColourQuery
// set: true when it is there in 24-bit form (48;2;1;2;3, or with colons 48:2:1:2:3 and
// 48:2:ID:1:2:3, ID a colour space, maybe empty), false when the report holds another background,
// and nothing when the bytes are no such report (the request refused, 0 $ r, or anything else).
std::optional<bool> direct_colour_in(std::string_view report);

// How long a terminal that does not answer the query holds up initgraph.
// Answers come within a few milliseconds locally; a slow link whose answer
// begins later than this gets text art, and getch takes the late answer as
// no key.
inline constexpr int kAnswerTimeoutMs = 200;
// An answer that has begun is read to its end, each byte waited for as the
// parser says, but the whole wait ends at most this long after the query,
// whatever the terminal sends (an answer trickling, one that never ends,
// one answer after another).
inline constexpr int kLongestAnswerMs = 2000;

// What came while the display waited: a well-formed answer is
// ESC [ ? class ; attribute ... c with decimal numbers.  Keys are kept, all
// of their bytes in order, for the key wait (typed()).  A string that
// begins with ESC P (the report of attributes, or anything sent in its
// form) is read for direct_colour() and does not end the wait; any other
// answer (malformed, cut short, another report) ends the wait too, and is
// dropped.
class AttributesAnswer {
 public:
  // The most bytes typed() keeps; those typed beyond are dropped.
  static constexpr std::size_t kMostTyped = 256;

  // Takes a piece the parser ended: its kind, bytes and what the answer
  // held.
  void take(TerminalInput::Piece piece, std::string_view bytes,
            const TerminalInput::Answer& answer);
  // Keeps bytes for the key wait, as keys typed (at most kMostTyped).
  void keep(std::string_view bytes);
  // Keeps, after them, the start of a piece the wait left pending
  // (TerminalReader::resume_bytes), whatever its length: without it the
  // piece's rest would reach the key wait as keys.
  void keep_rest(std::string_view bytes);

  // True once an answer has ended, well formed or not.
  [[nodiscard]] bool answered() const { return answered_; }

  // Whether the well-formed answer lists sixel: attribute 4 of a class 62
  // or later terminal (for the older classes the numbers mean other
  // things).  False without a well-formed answer.
  [[nodiscard]] bool sixel() const { return sixel_; }

  // The keys' bytes, in the order they came (at most kMostTyped of them),
  // then the start of a piece left pending.
  [[nodiscard]] std::string_view typed() const { return typed_; }

  // What the first report of attributes said of 24-bit colour
  // (direct_colour_in); nothing when none came or it said nothing.
  [[nodiscard]] std::optional<bool> direct_colour() const { return direct_colour_; }

 private:
  bool answered_ = false;
  bool report_seen_ = false;
  std::optional<bool> direct_colour_;
  bool well_formed_seen_ = false;
  bool sixel_ = false;
  std::string typed_;
};

// Reads what reader brings after the query was sent: until an answer has
// ended, or for kAnswerTimeoutMs when nothing that may be one has begun.
// Once something has begun, each next byte is waited for as long as the
// parser says; a byte that does not come in time ends it as it stands.
// The whole wait ends kLongestAnswerMs after the query at the latest: a
// piece still coming then is left to the key wait (keep_rest), which drops
// an answer's rest, as the parser drops the rest of one over its longest.
// Bytes are read one at a time, so what is typed after the answer stays
// unread.
AttributesAnswer wait_for_answer(TerminalReader& reader);

}  // namespace crt16::terminal
