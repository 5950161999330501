// The one parser of what a terminal sends: keys, and its answers to queries
// (device attributes, reports in a string).  It tells where one key's or one
// answer's bytes end, apart from reading them, so that a key that sends
// several bytes counts once and leaves none of them behind, and an answer
// never counts as a key.  The key wait (console/keyboard.h) and the terminal
// display's wait for its answer (displays/terminal/terminal_answer.h) both
// read through it, by way of the reader (console/terminal_reader.h).
//
// What it takes as one piece:
//   a byte of its own            a letter, Enter, Ctrl-C, a stray byte
//   a UTF-8 character            its lead byte and continuation bytes; a
//                                byte that cannot continue it ends it, and
//                                is taken with it
//   ESC x                        Alt with a key (x may be a UTF-8 character)
//   ESC ESC ...                  the meta form of an Alt key
//   ESC [ ... final              a control sequence (arrows, function keys);
//                                one whose parameters start with ?, > or =
//                                is an answer, as no key sends those
//   ESC [ [ x                    the Linux console's F1..F5
//   ESC O ... final              SS3 keys, with or without modifiers
//   ESC ] P _ ^ ... BEL or ESC \ a string (OSC, DCS, APC, PM): an answer
// A control byte cuts a sequence short and is taken with it; an ESC inside
// a sequence (but a string) ends it and starts the next piece.  A sequence
// that its next byte does not reach in time is taken as it stands
// (finish): short after a lone ESC, which may be the Esc key, longer inside
// a sequence.  A sequence or string longer than kLongestPiece is no key
// (keys send a few bytes): it is taken as an answer cut short, and the rest
// of it, up to and with the byte that ends it, is dropped (no piece), so
// that none of an over-long answer is ever read as keys.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace crt16 {

// How long the next byte may take after a lone ESC before the ESC is taken
// as the Esc key, and inside a sequence before what came is taken as it
// stands.  Terminals send a key's bytes together; a slow link splits them
// by a few tens of milliseconds.
inline constexpr int kLoneEscapeTimeoutMs = 100;
inline constexpr int kSequenceTimeoutMs = 500;

class TerminalInput {
 public:
  enum class Piece { kNone, kKey, kAnswer };

  // What a completed answer held.
  struct Answer {
    // The byte after ESC that began it: '[' for a control sequence, or ']',
    // 'P', '_', '^' for a string.
    char introducer = 0;
    // A control sequence's private marker ('?', '>', '='); 0 for a string.
    char marker = 0;
    // The control sequence's final byte; 0 when something cut it short.
    char final = 0;
    // True when the control sequence's parameters are decimal numbers
    // separated by ';' and nothing else (no intermediates, at most
    // kMostParameters of them), so parameters holds them all.
    bool plain = false;
    std::array<int, 32> parameters{};
    std::size_t parameter_count = 0;
  };
  static constexpr std::size_t kMostParameters = std::tuple_size_v<decltype(Answer::parameters)>;
  // A number larger than this in a parameter is taken as this.
  static constexpr int kLargestParameter = 100000;
  // A sequence or string this long is taken as an answer cut short; the
  // rest of it is dropped.
  static constexpr std::size_t kLongestPiece = 4096;

  // Takes the next byte.  Returns the piece this byte completed, if any.
  // A piece may complete while another is pending: an ESC that cuts a
  // sequence short completes it and begins the next piece, and in
  // ESC ESC [ ? ... the first ESC is taken as the Esc key once the rest
  // turns out to be an answer, as an answer never comes in the meta form.
  Piece feed(unsigned char byte);

  // The next byte did not come in time: ends the pending piece as it
  // stands, and returns it (kNone when nothing was pending).
  Piece finish();

  // True while bytes of an unfinished piece have been taken, or the rest
  // of a piece cut short is being dropped.
  [[nodiscard]] bool pending() const { return state_ != State::kIdle; }

  // True while the rest of a piece cut short is dropped: the bytes fed
  // then end no piece, and finish() ends the dropping with no piece.
  [[nodiscard]] bool dropping() const { return dropping_; }

  // Bytes that bring a new parser to where this one stands in the pending
  // piece, so that it reads the piece's rest as this one would: a pending
  // key's bytes as they came, and for an answer (or one whose rest is
  // being dropped) its introducer and marker, which make the rest an
  // answer there too.  Empty when nothing is pending.  A reader that stops
  // in the middle of a piece hands these to the next reader of the input.
  [[nodiscard]] std::string resume_bytes() const;

  // How long to wait for the next byte while pending.
  [[nodiscard]] int timeout_ms() const {
    return state_ == State::kEscape ? kLoneEscapeTimeoutMs : kSequenceTimeoutMs;
  }

  // The piece completed last: its bytes, all of them as they came, and
  // its first byte.
  [[nodiscard]] std::string_view bytes() const { return done_; }
  [[nodiscard]] int first() const {
    return done_.empty() ? -1 : static_cast<unsigned char>(done_.front());
  }
  // What the answer completed last held: the last piece's when it was an
  // answer.
  [[nodiscard]] const Answer& answer() const { return done_answer_; }

 private:
  enum class State {
    kIdle,
    kEscape,        // after ESC (or ESC ESC, the meta form)
    kCsiFirst,      // right after ESC [, where a second [ or a marker may follow
    kCsi,           // inside ESC [ ...
    kSingleFinal,   // one byte still to come (ESC [ [ x)
    kSs3,           // after ESC O
    kString,        // OSC, DCS, APC, PM: up to BEL or ESC backslash
    kStringEscape,  // ESC inside such a string
    kUtf8,          // continuation bytes of a UTF-8 character
  };

  // Starts a piece at byte, which has been added to current_.
  Piece begin(unsigned char byte);
  Piece complete();
  // Ends the current piece before byte (an ESC), which begins the next.
  Piece cut_before(unsigned char byte);
  // The bytes before the last tail bytes (ESC and what makes the piece an
  // answer) are the Esc key, or keys: they complete as a key, and the
  // current piece goes on from that ESC.
  Piece split_meta(std::size_t tail);
  void take_parameter(unsigned char byte);
  // Ends the piece that grew to kLongestPiece, as an answer, and drops the
  // rest of it.
  Piece cut_long();
  // Takes a byte of the rest of a piece cut short.
  Piece drop(unsigned char byte);

  State state_ = State::kIdle;
  bool is_answer_ = false;
  bool dropping_ = false;  // state_ says what ends the piece being dropped
  int utf8_left_ = 0;
  std::string current_;
  Answer answer_;
  std::string done_;
  Answer done_answer_;
};

}  // namespace crt16
