// poll(2)'s descriptor record and count, for the WaitClock interface on
// Windows, whose keyboard waits on console and event handles instead
// (console/keyboard_windows.cpp) and never polls.  windows.h is included
// lean everywhere in that build, so winsock's own pollfd is never seen.
#pragma once

struct pollfd {
  int fd;
  short events;
  short revents;
};
using nfds_t = unsigned long;
inline constexpr short POLLIN = 0x0001;
inline constexpr short POLLNVAL = 0x0020;
