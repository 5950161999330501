// Reaching the X server that DISPLAY names without hanging on one that
// accepts the connection and never answers (a stalled forwarded display).
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <string>

namespace crt16::window {

// "DISPLAY=:0", or "DISPLAY unset", for messages.
std::string display_named();

// "no desktop display reachable (DISPLAY=:9 did not answer within 1 s)": the
// server named took longer than deadline to answer.
std::string unanswered_why(std::chrono::milliseconds deadline);

// Connects to the X server DISPLAY names, as xcb_connect does, and gives up
// when it has not answered within deadline.  Returns the connection, with
// *screen its screen number, or nullptr with why set to one line, e.g.
// "no desktop display reachable (DISPLAY=:9 did not answer within 1 s)".
//
// The connection is made on a thread of its own, with every signal blocked,
// while the caller waits.  A connection past the deadline is left to that
// thread, which lets go of it should the server ever answer; the thread
// stays behind, asleep, to the end of the process.
xcb_connection_t* connect_x(std::chrono::milliseconds deadline, int* screen, std::string& why);

}  // namespace crt16::window
