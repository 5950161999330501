// The terminal's answer to the device-attributes query (ESC [ c), told
// apart from the keys typed around it.  The bytes are cut into keys and
// answers by the console's one parser of terminal input
// (console/terminal_input.h), read by its one reader
// (console/terminal_reader.h); here is what the display makes of them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/terminal_input.h"
#include "console/terminal_reader.h"

namespace crt16::terminal {

// The query whose answer tells whether the terminal draws sixel.
inline constexpr std::string_view kAttributesQuery = "\x1b[c";

// How long a terminal that does not answer the query holds up initgraph.
// Answers come within a few milliseconds locally; a slow link whose answer
// begins later than this gets text art, and getch takes the late answer as
// no key.
inline constexpr int kAnswerTimeoutMs = 200;
// An answer that has begun is read to its end, each byte waited for as the
// parser says, the whole for at most this long however slowly it trickles.
inline constexpr int kLongestAnswerMs = 2000;

// What came while the display waited: a well-formed answer is
// ESC [ ? class ; attribute ... c with decimal numbers.  Keys are kept, all
// of their bytes in order, for the key wait (typed()).  Any other answer
// (malformed, cut short, another report) ends the wait too, and is dropped.
class AttributesAnswer {
 public:
  // The most bytes typed() keeps; those typed beyond are dropped.
  static constexpr std::size_t kMostTyped = 256;

  // Takes a piece the parser ended: its kind, bytes and what the answer
  // held.
  void take(TerminalInput::Piece piece, std::string_view bytes,
            const TerminalInput::Answer& answer);
  // Keeps bytes for the key wait, as keys typed.
  void keep(std::string_view bytes);

  // True once an answer has ended, well formed or not.
  [[nodiscard]] bool answered() const { return answered_; }

  // Whether the well-formed answer lists sixel: attribute 4 of a class 62
  // or later terminal (for the older classes the numbers mean other
  // things).  False without a well-formed answer.
  [[nodiscard]] bool sixel() const { return sixel_; }

  // The keys' bytes, in the order they came (at most kMostTyped of them).
  [[nodiscard]] std::string_view typed() const { return typed_; }

 private:
  bool answered_ = false;
  bool well_formed_seen_ = false;
  bool sixel_ = false;
  std::string typed_;
};

// Reads what reader brings after the query was sent: until an answer has
// ended, or for kAnswerTimeoutMs when nothing that may be one has begun.
// Once something has begun, each next byte is waited for as long as the
// parser says, the whole for at most kLongestAnswerMs; a byte that does
// not come in time ends it as it stands.  Bytes are read one at a time, so
// what is typed after the answer stays unread.
AttributesAnswer wait_for_answer(TerminalReader& reader);

}  // namespace crt16::terminal
