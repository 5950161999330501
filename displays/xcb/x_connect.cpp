#include "displays/xcb/x_connect.h"

#include <X11/Xauth.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/environment.h"
#include "displays/core/unreachable.h"
#include "displays/window/captured_stderr.h"
#include "displays/xcb/x_wait.h"

namespace crt16::window {

namespace {

using Clock = std::chrono::steady_clock;

// The address families of the authority file for TCP (X11/X.h's
// FamilyInternet and FamilyInternet6; Xauth.h has FamilyLocal).
constexpr unsigned short kFamilyInternet = 0;
constexpr unsigned short kFamilyInternet6 = 6;

// How an attempt ended, with the words for the line when it failed.
struct Failure {
  bool late = false;   // the deadline passed
  std::string reason;  // else why, for "DISPLAY=...: REASON"
};

// Waits on fd for events until `until`; false when it passed.
bool wait_for(int fd, short events, Clock::time_point until) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, static_cast<int>(std::min<long long>(left, 60'000)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// Connects fd (non-blocking) to address, waiting no later than `until`.
// 0, or the errno of the failure (ETIMEDOUT past the deadline).
int connect_by(int fd, const sockaddr* address, socklen_t length, Clock::time_point until) {
  if (connect(fd, address, length) == 0) return 0;
  if (errno != EINPROGRESS && errno != EAGAIN) return errno;
  if (!wait_for(fd, POLLOUT, until)) return ETIMEDOUT;
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}

// A connected, non-blocking socket to the server of display number
// `number` on host (empty: this machine, through its Unix socket, first in
// the abstract namespace as XCB tries it), or -1 with failure set.
int open_socket(const std::string& host, int protocol_unix, int number, Clock::time_point until,
                Failure& failure) {
  const bool named_path = !host.empty() && host.front() == '/';
  if (host.empty() || protocol_unix != 0 || named_path) {
    const std::string path = named_path ? host : "/tmp/.X11-unix/X" + std::to_string(number);
    int error = ENOENT;
    int first_error = 0;
    for (const bool abstract : {true, false}) {
      if (named_path && abstract) continue;
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (fd < 0) {
        failure.reason = std::strerror(errno);
        return -1;
      }
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (path.size() + 2 > sizeof address.sun_path) {
        ::close(fd);
        failure.reason = "not a display name";
        return -1;
      }
      std::copy(path.begin(), path.end(), address.sun_path + (abstract ? 1 : 0));
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) +
                                                 (abstract ? 1 : 0) + path.size());
      error = connect_by(fd, reinterpret_cast<const sockaddr*>(&address), length, until);
      if (error == 0) return fd;
      ::close(fd);
      if (error == ETIMEDOUT) break;
      if (first_error == 0) first_error = error;
    }
    // No socket file at all says less than the abstract socket's refusal.
    if (error == ENOENT && first_error != 0) error = first_error;
    failure.late = error == ETIMEDOUT;
    failure.reason = std::strerror(error);
    return -1;
  }
  // TCP: the address is looked up, which may itself wait on a name server
  // (not bounded here).
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(6000 + number);
  if (const int code = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); code != 0) {
    failure.reason = std::string("cannot find the host: ") + gai_strerror(code);
    return -1;
  }
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, &freeaddrinfo);
  int error = ECONNREFUSED;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) continue;
    error = connect_by(fd, a->ai_addr, a->ai_addrlen, until);
    if (error == 0) return fd;
    ::close(fd);
    if (error == ETIMEDOUT) break;
  }
  failure.late = error == ETIMEDOUT;
  failure.reason = std::strerror(error);
  return -1;
}

// The MIT-MAGIC-COOKIE-1 for this connection from the authority file, as
// XCB would choose it: this machine's entries for a Unix socket or the
// loopback address, the peer's address otherwise.  Empty when none.
std::string cookie_for(int fd, int number) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  unsigned short family = FamilyLocal;
  std::string address;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
    if (peer.ss_family == AF_INET) {
      const auto& in = reinterpret_cast<const sockaddr_in&>(peer);
      if (in.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) {
        family = kFamilyInternet;
        address.assign(reinterpret_cast<const char*>(&in.sin_addr), 4);
      }
    } else if (peer.ss_family == AF_INET6) {
      const auto& in6 = reinterpret_cast<const sockaddr_in6&>(peer);
      if (!IN6_IS_ADDR_LOOPBACK(&in6.sin6_addr)) {
        family = kFamilyInternet6;
        address.assign(reinterpret_cast<const char*>(&in6.sin6_addr), 16);
      }
    }
  }
  if (family == FamilyLocal) {
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) return {};
    address = name.data();
  }
  const std::string display = std::to_string(number);
  char method[] = "MIT-MAGIC-COOKIE-1";
  char* methods[] = {method};
  const int method_lengths[] = {static_cast<int>(sizeof method - 1)};
  Xauth* auth = XauGetBestAuthByAddr(family, static_cast<unsigned short>(address.size()),
                                     address.data(), static_cast<unsigned short>(display.size()),
                                     display.data(), 1, methods, method_lengths);
  if (auth == nullptr) return {};
  std::string cookie(auth->data, auth->data_length);
  XauDisposeAuth(auth);
  return cookie;
}

// The client's half of the handshake, in this machine's byte order as XCB
// sends it: protocol 11.0, and the cookie when there is one.
std::string setup_request(const std::string& cookie) {
  const auto pad = [](std::string& s) { s.resize((s.size() + 3) / 4 * 4, '\0'); };
  std::string request(12, '\0');
  const std::uint16_t words[] = {11, 0, static_cast<std::uint16_t>(cookie.empty() ? 0 : 18),
                                 static_cast<std::uint16_t>(cookie.size())};
  request[0] = std::endian::native == std::endian::little ? 'l' : 'B';
  std::memcpy(request.data() + 2, words, sizeof words);
  if (!cookie.empty()) {
    request += "MIT-MAGIC-COOKIE-1";
    pad(request);
    request += cookie;
    pad(request);
  }
  return request;
}

// The server's words, for a line: up to a NUL (the padding after them),
// their lines joined with "; ", trailing blanks and line ends dropped.
// What they hold of controls is escaped where the line is written
// (base/error_line.h).
std::string one_line(std::string_view words) {
  words = words.substr(0, words.find('\0'));
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
    words.remove_suffix(1);
  std::string out;
  for (const char c : words) {
    if (c == '\n') {
      out += "; ";
    } else {
      out += c;
    }
  }
  return out;
}

// Does the handshake on fd, no later than `until`: the server's whole
// setup reply when it accepted, else empty with failure set (its refusal
// in its own words).
std::string handshake(int fd, const std::string& cookie, Clock::time_point until,
                      Failure& failure) {
  const std::string request = setup_request(cookie);
  std::size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!wait_for(fd, POLLOUT, until)) {
        failure.late = true;
        return {};
      }
    } else {
      failure.reason = std::strerror(errno);
      return {};
    }
  }
  std::string reply;
  std::size_t wanted = 8;
  while (reply.size() < wanted) {
    char buffer[16384];
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, wanted - reply.size()));
    if (n > 0) {
      reply.append(buffer, static_cast<std::size_t>(n));
      if (reply.size() >= 8 && wanted == 8) {
        std::uint16_t words = 0;
        std::memcpy(&words, reply.data() + 6, 2);
        wanted = 8 + 4 * std::size_t{words};
      }
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!wait_for(fd, POLLIN, until)) {
        failure.late = true;
        return {};
      }
    } else {
      failure.reason = n == 0 ? "the X server closed the connection" : std::strerror(errno);
      return {};
    }
  }
  const auto status = static_cast<unsigned char>(reply[0]);
  if (status == 1) return reply;
  // Refused (0: the reason's length in byte 1) or asked for more
  // authentication (2: the reason is all that follows).
  const std::size_t length =
      status == 0 ? std::min<std::size_t>(static_cast<unsigned char>(reply[1]), reply.size() - 8)
                  : reply.size() - 8;
  const std::string words = one_line(std::string_view(reply).substr(8, length));
  failure.reason = "the X server refused the connection" + (words.empty() ? "" : ": " + words);
  return {};
}

}  // namespace

std::string display_named() {
  const char* display = environment_value("DISPLAY");
  return display == nullptr ? "DISPLAY unset" : "DISPLAY=" + std::string(display);
}

std::string unanswered_why(std::chrono::milliseconds deadline) {
  return unreachable(no_answer_within(display_named(), deadline));
}

std::string unreachable_why(std::string_view reason) {
  return unreachable(display_named() + ": " + std::string(reason));
}

std::string stopped_answering_why(std::chrono::milliseconds deadline) {
  return "the X server stopped answering (" + no_answer_within(display_named(), deadline) + ")";
}

std::string lost_why() { return "lost the connection to the X server (" + display_named() + ")"; }

xcb_connection_t* connect_x(std::chrono::milliseconds deadline, int* screen, std::string& why) {
  const char* display = environment_value("DISPLAY");
  if (display == nullptr) {
    why = unset_why("DISPLAY");
    return nullptr;
  }
  const auto until = Clock::now() + deadline;
  const auto fail = [&](const Failure& failure) {
    why = failure.late ? unanswered_why(deadline) : unreachable_why(failure.reason);
    return nullptr;
  };
  char* host_name = nullptr;
  int number = 0;
  int screen_number = 0;
  if (xcb_parse_display(display, &host_name, &number, &screen_number) == 0)
    return fail(Failure{false, "not a display name"});
  std::string host = host_name != nullptr ? host_name : "";
  std::free(host_name);
  // "unix:N" and "unix/HOST:N" name the local socket, as for XCB.
  int protocol_unix = 0;
  if (host == "unix" || std::string_view(display).starts_with("unix/")) {
    protocol_unix = 1;
    host.clear();
  }

  // Everything on this thread, each step no later than the deadline: the
  // socket's connect and the handshake, made here, then XCB's connection
  // and a round trip on it.
  Failure failure;
  const int fd = open_socket(host, protocol_unix, number, until, failure);
  if (fd < 0) return fail(failure);
  const std::string reply = handshake(fd, cookie_for(fd, number), until, failure);
  if (reply.empty()) {
    ::close(fd);
    return fail(failure);
  }
  // The server answered the handshake in time, in a way XCB takes.  XCB
  // now makes its own on a second connection (it has no way to take over
  // one made without it), waiting as long as the server takes: it has just
  // answered.  Ours stays open meanwhile, so that a server that resets when
  // its last client goes has no reason to.  What libxcb writes on standard
  // error itself (a refusal, raw) goes into a pipe and into the line.
  xcb_connection_t* connection = nullptr;
  std::string said;
  {
    const window::CapturedStderr captured;
    xcb_auth_info_t auth{};
    std::string cookie = cookie_for(fd, number);
    char method[] = "MIT-MAGIC-COOKIE-1";
    if (!cookie.empty()) {
      auth.name = method;
      auth.namelen = static_cast<int>(sizeof method - 1);
      auth.data = cookie.data();
      auth.datalen = static_cast<int>(cookie.size());
    }
    const int second = open_socket(host, protocol_unix, number, until, failure);
    if (second >= 0) {
      // XCB expects a blocking descriptor it then makes non-blocking.
      fcntl(second, F_SETFL, fcntl(second, F_GETFL) & ~O_NONBLOCK);
      connection = xcb_connect_to_fd(second, cookie.empty() ? nullptr : &auth);
    }
    said = captured.text();
  }
  ::close(fd);
  if (connection == nullptr) return fail(failure);
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    const std::string words = one_line(said);
    return fail(Failure{
        false, "the X server refused the connection" + (words.empty() ? "" : ": " + words)});
  }
  if (screen_number < 0 || screen_number >= xcb_setup_roots_length(xcb_get_setup(connection))) {
    xcb_disconnect(connection);
    return fail(Failure{false, "no such screen"});
  }
  // A server may pass the handshake and then answer nothing (a stalled
  // forwarded display, a frozen desktop): one round trip, under the same
  // deadline, before anyone relies on it.
  void* answer = nullptr;
  const Waited how = reply_by(connection, xcb_get_input_focus(connection).sequence, until, &answer);
  std::free(answer);
  if (how != Waited::kDone) {
    xcb_disconnect(connection);
    return fail(Failure{how == Waited::kLate, "the connection broke"});
  }
  *screen = screen_number;
  return connection;
}

}  // namespace crt16::window
