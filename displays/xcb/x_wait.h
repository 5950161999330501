// Every wait of a window display on the X server, bounded: a server that
// stops answering (a stalled forwarded display, a frozen desktop) or stops
// reading costs at most a deadline, never the program.  XCB's own waits
// (xcb_*_reply, xcb_flush, requests larger than the socket takes) have none,
// so the displays never call them: they poll the connection's descriptor
// themselves and ask XCB only for what has already come.
#pragma once

#include <xcb/xcb.h>

#include <chrono>

#include "displays/xcb/x_reply.h"

namespace crt16::window {

using Clock = std::chrono::steady_clock;

// How a wait ended.
enum class Waited {
  kDone,    // the reply or the error came, or everything was written
  kLate,    // the deadline passed first
  kBroken,  // the connection broke
};

// Waits until the server can take more bytes, or until `until`.
Waited writable_by(xcb_connection_t* c, Clock::time_point until);

// Sends what XCB holds, waiting for room no later than `until`.
Waited flush_by(xcb_connection_t* c, Clock::time_point until);

// Flushes, then waits for the reply (or error) to the request numbered
// sequence, no later than `until`.  On kDone, *reply holds the reply or is
// nullptr when an error came (*error, when asked for, holds it then).
Waited reply_by(xcb_connection_t* c, unsigned int sequence, Clock::time_point until, void** reply,
                xcb_generic_error_t** error = nullptr);

// The same, typed: the reply, or nullptr when it did not come (late set
// when the deadline passed, the connection broken, or an error came).
template <typename T>
Reply<T> typed_reply_by(xcb_connection_t* c, unsigned int sequence, Clock::time_point until,
                        Waited& how) {
  void* raw = nullptr;
  xcb_generic_error_t* error = nullptr;
  how = reply_by(c, sequence, until, &raw, &error);
  std::free(error);
  return owned(static_cast<T*>(raw));
}

}  // namespace crt16::window
