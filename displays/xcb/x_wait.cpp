#include "displays/xcb/x_wait.h"

#include <poll.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cerrno>

namespace crt16::window {

namespace {

// poll() on the connection for events until `until`: true when they came.
bool poll_until(int fd, short events, Clock::time_point until) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, static_cast<int>(std::clamp<long long>(left, 0, 60'000)));
    if (n > 0) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 && left > 0) continue;
    return false;
  }
}

}  // namespace

Waited writable_by(xcb_connection_t* c, Clock::time_point until) {
  if (xcb_connection_has_error(c) != 0) return Waited::kBroken;
  return poll_until(xcb_get_file_descriptor(c), POLLOUT, until) ? Waited::kDone : Waited::kLate;
}

Waited flush_by(xcb_connection_t* c, Clock::time_point until) {
  // XCB holds at most its 16 KB buffer here (larger requests are written
  // as they are made, after writable_by): a socket that says it has room
  // takes that without blocking.
  if (const Waited w = writable_by(c, until); w != Waited::kDone) return w;
  xcb_flush(c);
  return xcb_connection_has_error(c) != 0 ? Waited::kBroken : Waited::kDone;
}

Waited reply_by(xcb_connection_t* c, unsigned int sequence, Clock::time_point until, void** reply,
                xcb_generic_error_t** error) {
  *reply = nullptr;
  // Already come (with an earlier request's answer): no flush, no poll.
  if (xcb_poll_for_reply(c, sequence, reply, error) != 0) return Waited::kDone;
  if (const Waited w = flush_by(c, until); w != Waited::kDone) return w;
  const int fd = xcb_get_file_descriptor(c);
  for (;;) {
    // Reads what has come without waiting, and says whether the answer to
    // the request is among it.
    if (xcb_poll_for_reply(c, sequence, reply, error) != 0) return Waited::kDone;
    if (xcb_connection_has_error(c) != 0) return Waited::kBroken;
    if (!poll_until(fd, POLLIN, until)) return Waited::kLate;
  }
}

}  // namespace crt16::window
