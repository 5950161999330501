// What a display library writes on standard error while it connects or
// loads (libxcb's copy of a server's refusal, SDL's and libdecor's
// complaints), kept off the terminal: for the life of the object standard
// error goes to a memory file, and the display puts the meaning of what came
// into its one line instead.  No pipe: a library that writes a lot never
// blocks on it.
#pragma once

#include <cstddef>
#include <string>

#include "base/unique_fd.h"

namespace crt16::window {

class CapturedStderr {
 public:
  // Standard error is captured from here on; when it cannot be (it is
  // closed, or no memory file can be made) it is left as it is.
  CapturedStderr() noexcept;
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;
  // Standard error is the one from before again.
  ~CapturedStderr();

  // The first `limit` bytes written so far.
  [[nodiscard]] std::string text(std::size_t limit = 4096) const;

  // The first line written so far, without its end; empty when none.
  [[nodiscard]] std::string first_line() const;

 private:
  UniqueFd saved_;
  UniqueFd capture_;
};

}  // namespace crt16::window
