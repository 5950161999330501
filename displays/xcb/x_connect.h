// Reaching the X server that DISPLAY names without hanging on one that
// accepts the connection and never answers (a stalled forwarded display).
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <string>
#include <string_view>

namespace crt16::window {

// "DISPLAY=:0", or "DISPLAY unset", for messages.
std::string display_named();

// The words of the X displays (x11, sdl) for what they share, with the
// server named (displays/core/unreachable.h):
// "no desktop display reachable (DISPLAY=:9 did not answer within 1 s)": the
// server named took longer than deadline to answer.
std::string unanswered_why(std::chrono::milliseconds deadline);
// "no desktop display reachable (DISPLAY=:9: REASON)".
std::string unreachable_why(std::string_view reason);
// "the X server stopped answering (DISPLAY=:9 did not answer within 1 s)",
// once the window was up.
std::string stopped_answering_why(std::chrono::milliseconds deadline);
// "lost the connection to the X server (DISPLAY=:9)", once the window was up.
std::string lost_why();

// Connects to the X server DISPLAY names, as xcb_connect does, and gives up
// when it has not answered within deadline.  Returns the connection, with
// *screen its screen number, or nullptr with why set to one line, e.g.
// "no desktop display reachable (DISPLAY=:9 did not answer within 1 s)".
//
// Everything happens on the calling thread: a non-blocking connect, the
// handshake read with poll(), a round trip, each no later than the
// deadline.  A server's refusal is given in its own words in why
// ("... : the X server refused the connection: Authorization required, but
// no authorization protocol specified)"); nothing is written on standard
// error.  The cookie is MIT-MAGIC-COOKIE-1 from the authority file, as
// XCB finds it.
xcb_connection_t* connect_x(std::chrono::milliseconds deadline, int* screen, std::string& why);

}  // namespace crt16::window
