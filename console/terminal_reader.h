// The one reader of a terminal's input: reads it a byte at a time, so that
// reading stops where a piece ends, through the parser
// (console/terminal_input.h), and waits for the rest of a piece by the
// parser's timeouts on a WaitClock, so that a test can run it on a
// scripted clock.  The key wait (console/keyboard.h) and the terminal
// display's wait for its answer to a query read through it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "console/terminal_input.h"
#include "console/wait_clock.h"

namespace crt16 {

class KeySource;

class TerminalReader {
 public:
  // fd: what is read (a terminal, a pipe, a file, a closed slot); clock:
  // what the waits go by, which must outlive the reader.  In a browser the
  // page is the terminal and fd is not read (terminal_reader_web.cpp).
  TerminalReader(int fd, WaitClock& clock) : fd_(fd), clock_(clock) {}

  enum class Got {
    kKey,        // a key ended: first(), bytes()
    kAnswer,     // a terminal's answer ended: answer(), bytes()
    kSourceKey,  // the key source delivered a key
    kTimedOut,   // the clock reached the time given, nothing pending ended
    kEnded,      // the input ended (end of file, an error, a closed slot)
  };

  // Whether bytes go through the parser (a terminal), or each byte is a key
  // of its own (a pipe or a file, where nobody types sequences).
  void set_parsing(bool parsing) { parsing_ = parsing; }

  // Whether fd is read.  A process in the background of its terminal must
  // not read it (the kernel would stop it with SIGTTIN): it then waits on
  // the key source alone.
  void set_listening(bool listening) { listening_ = listening; }

  // Waits for the next piece, up to until_ms on the clock (-1: no limit;
  // a pending piece is then the caller's to finish), also on source (may
  // be null), which is pumped after every wake-up, and first of all when
  // its max_wait_ms() is 0, before any byte is taken.  Bytes handed back
  // (unread) are taken first, as if read from fd.  A piece still pending
  // when the input ends is taken as it stands; after that, kEnded comes at
  // once while listening.  Not listening, the wait is for the source alone.
  Got next(std::int64_t until_ms, KeySource* source);

  // Ends the pending piece as it stands (its time, set by the caller, is
  // up); kTimedOut when none was pending.
  Got finish();

  // True while a piece has begun and not ended.
  [[nodiscard]] bool pending() const { return input_.pending(); }
  // Bytes that bring another reader of the same input to where this one
  // stands in the pending piece (TerminalInput::resume_bytes), for a reader
  // that stops in its middle: handed back there (unread), the piece's rest
  // is read as it would have been here.
  [[nodiscard]] std::string resume_bytes() const { return input_.resume_bytes(); }

  // The piece that ended last.
  [[nodiscard]] int first() const { return raw_ ? raw_byte_ : input_.first(); }
  [[nodiscard]] std::string_view bytes() const {
    return raw_ ? std::string_view(reinterpret_cast<const char*>(&raw_byte_), 1) : input_.bytes();
  }
  [[nodiscard]] const TerminalInput::Answer& answer() const { return input_.answer(); }

  // Puts bytes read by someone else back in front of what fd still holds
  // (keys a display read while it waited for its terminal's answer).
  void unread(std::string_view bytes) { ahead_.insert(0, bytes); }

  // Takes back the bytes held for the next pieces (handed back, or read as
  // a piece's time ran out), for a reader that is done with them.
  [[nodiscard]] std::string take_held() { return std::exchange(ahead_, {}); }

  // Reads fd again after an end (a new wait on the same descriptor).
  void reopen() { ended_ = false; }

  [[nodiscard]] WaitClock& clock() { return clock_; }
  [[nodiscard]] int fd() const { return fd_; }

 private:
  enum class Wake { kByte, kNothing, kEnded };
  // Waits at most timeout_ms (-1: no limit) for a byte of the input (when
  // listen), or for source_fd (may be -1) to become readable.  kEnded: the
  // input has ended, or the wait failed.  Defined per platform.
  Wake wait_byte(int timeout_ms, bool listen, int source_fd, unsigned char& byte);
  // Takes one byte: true with got set when it ended a piece.
  bool take(unsigned char byte, Got& got);
  Got ended(TerminalInput::Piece piece);

  [[maybe_unused]] int fd_;
  WaitClock& clock_;
  TerminalInput input_;
  std::string ahead_;
  std::int64_t deadline_ms_ = 0;  // by when the pending piece's next byte must come
  bool parsing_ = true;
  bool listening_ = true;
  bool ended_ = false;
  unsigned char raw_byte_ = 0;
  bool raw_ = false;  // the last piece was a raw byte (parsing off)
  // Bytes the input held beyond the one read, as it said within this call
  // of next: they are read without waiting for them.  Forgotten when next
  // returns, as something else may read the input meanwhile.
  [[maybe_unused]] int known_ = 0;
};

}  // namespace crt16
