/*
 * Opens the connection to the compositor and moves requests and events over it. connect() yields
 * the wl_display that the other functions work on. dispatch_until() repeats read_once() until a
 * condition holds, the deadline passes or the connection fails, while dispatch_now() makes a
 * single pass with no wait. Both rely on send() to tell a full socket from a broken one.
 * ShutdownAtDeadline bounds waits made inside other libraries through a timer signal, whose
 * handler shares two file-wide variables with it, so only one guard may live at a time.
 */
#include "displays/wayland/wayland_connect.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/environment.h"
#include "displays/core/display.h"
#include "displays/core/unreachable.h"

namespace crt16::wayland {

namespace {

// The socket's path, or "" with why set.
std::string socket_path(std::string& why) {
  const char* name = environment_value("WAYLAND_DISPLAY");
  if (name == nullptr) {
    why = unset_why("WAYLAND_DISPLAY");
    return {};
  }
  // An absolute path needs no runtime directory. Otherwise "wayland-1" under /run/user/1000
  // becomes "/run/user/1000/wayland-1".
  if (name[0] == '/') return name;
  const char* runtime = environment_value("XDG_RUNTIME_DIR");
  if (runtime == nullptr) {
    why =
        "XDG_RUNTIME_DIR is not set, so WAYLAND_DISPLAY=" + std::string(name) + " names no socket";
    return {};
  }
  return std::string(runtime) + "/" + name;
}

}  // namespace

std::string named() {
  if (const char* handed = environment_value("WAYLAND_SOCKET"); handed != nullptr)
    return "WAYLAND_SOCKET=" + std::string(handed);
  const char* name = environment_value("WAYLAND_DISPLAY");
  return "WAYLAND_DISPLAY=" + std::string(name != nullptr ? name : "");
}

wl_display* connect(std::string& why) {
  // A socket handed over by whoever started the program: libwayland takes
  // it as it is.
  if (environment_set("WAYLAND_SOCKET")) {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) why = unreachable("WAYLAND_SOCKET is not a compositor's");
    return display;
  }
  const std::string path = socket_path(why);
  if (path.empty()) return nullptr;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The zeroed address supplies the terminating NUL that the copy below leaves out, so one byte
  // must stay free: with Linux's 108-byte sun_path, 107 characters are the most that pass.
  if (path.size() >= sizeof address.sun_path) {
    why = "the compositor's socket path is too long: " + path;
    return nullptr;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    why = std::string("cannot make a socket: ") + std::strerror(errno);
    return nullptr;
  }
  // libwayland reads and writes without waiting whatever the socket's
  // mode, so the socket can stay non-blocking.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Saved first, because close() may overwrite errno.
    const int error = errno;
    ::close(fd);
    why = unreachable(named() + ": " +
                      (error == EAGAIN ? "it accepts no more connections" : std::strerror(error)));
    return nullptr;
  }
  wl_display* display = wl_display_connect_to_fd(fd);
  if (display == nullptr) {
    ::close(fd);
    why = unreachable(named());
  }
  return display;
}

std::string connection_error(wl_display* display) {
  const int error = wl_display_get_error(display);
  // EPROTO is how libwayland marks a protocol error. The code's meaning depends on the interface
  // that raised it, so the message carries both.
  if (error == EPROTO) {
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
    return "the compositor reported protocol error " + std::to_string(code) + " on " +
           (interface != nullptr ? interface->name : "an object");
  }
  if (error == EPIPE || error == ECONNRESET) return "the compositor closed the connection";
  return std::string("lost the connection to the compositor: ") + std::strerror(error);
}

namespace {

enum class Sent { all, some, failed };

// A flush with nothing queued returns 0 and counts as all. After some, the rest stays in
// libwayland's queue for a later call.
Sent send(wl_display* display) {
  if (wl_display_flush(display) >= 0) return Sent::all;
  return errno == EAGAIN ? Sent::some : Sent::failed;
}

// One look at the socket: waits up to timeout_ms (0: not at all) for
// events, reads and dispatches them.  False once the connection failed.
bool read_once(wl_display* display, int timeout_ms, bool& timed_out) {
  timed_out = false;
  // prepare_read refuses while events sit undispatched, so the queue is emptied first. Once it
  // succeeds, the announced read must end in exactly one read_events or cancel_read, as each path
  // below does.
  while (wl_display_prepare_read(display) != 0)
    if (wl_display_dispatch_pending(display) < 0) return false;
  const Sent sent = send(display);
  if (sent == Sent::failed) {
    wl_display_cancel_read(display);
    return false;
  }
  // POLLOUT is watched only while requests are left over, since a socket with room would otherwise
  // end the wait at once. When only POLLOUT comes, the read is cancelled and a later send() goes
  // on.
  pollfd watched{.fd = wl_display_get_fd(display),
                 .events = static_cast<short>(POLLIN | (sent == Sent::some ? POLLOUT : 0)),
                 .revents = 0};
  const int ready = poll(&watched, 1, timeout_ms);
  if (ready > 0 && (watched.revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
    if (wl_display_read_events(display) < 0) return false;
  } else {
    wl_display_cancel_read(display);
    // An interrupted poll (-1) is neither a timeout nor a failure.
    timed_out = ready == 0;
  }
  // Reading only queues the events; their listeners run here.
  return wl_display_dispatch_pending(display) >= 0;
}

}  // namespace

bool dispatch_until(wl_display* display, Clock::time_point deadline,
                    const std::function<bool()>& done, std::string& why) {
  for (;;) {
    // Queued events go before the deadline test, so an answer already read counts even when time
    // is up.
    if (wl_display_dispatch_pending(display) < 0) {
      why = connection_error(display);
      return false;
    }
    if (done()) return true;
    // Rounded up, so that 0.4 ms left waits 1 ms instead of giving up early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      why = no_answer();
      return false;
    }
    bool timed_out = false;
    if (!read_once(display, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)),
                   timed_out)) {
      why = connection_error(display);
      return false;
    }
  }
}

bool dispatch_now(wl_display* display) {
  bool timed_out = false;
  if (!read_once(display, 0, timed_out)) return false;
  // Listeners run by read_once() may have queued requests, such as the pong to a ping, which would
  // otherwise wait for the next call.
  return send(display) != Sent::failed;
}

bool unsent(wl_display* display) { return send(display) == Sent::some; }

std::string no_answer() { return unreachable(no_answer_within(named(), kOpenDeadline)); }

namespace {

// What the signal handler touches: the descriptor to shut down, and
// whether it did.
volatile sig_atomic_t watched_fd = -1;
volatile sig_atomic_t shut_down = 0;

void on_deadline(int /*signal*/) {
  const int saved = errno;
  if (watched_fd >= 0) {
    // shutdown() wakes a wait on the socket but leaves the descriptor open, as libwayland still
    // owns it.
    shutdown(watched_fd, SHUT_RDWR);
    shut_down = 1;
  }
  errno = saved;
}

int deadline_signal() { return SIGRTMIN; }

}  // namespace

ShutdownAtDeadline::ShutdownAtDeadline(wl_display* display, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
  watched_fd = wl_display_get_fd(display);
  shut_down = 0;
  struct sigaction action {};
  action.sa_handler = on_deadline;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(deadline_signal(), &action, &saved_) != 0) return;
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = deadline_signal();
  if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) {
    sigaction(deadline_signal(), &saved_, nullptr);
    return;
  }
  armed_ = true;
  itimerspec when{};
  // A zero time would disarm the timer, so a deadline already past becomes 1 ns. 2500000000 ns
  // splits into 2 s and 500000000 ns.
  const std::int64_t ns = std::max<std::int64_t>(left.count(), 1);
  when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
  when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
  timer_settime(timer_, 0, &when, nullptr);
}

ShutdownAtDeadline::~ShutdownAtDeadline() {
  if (!armed_) return;
  // The signal blocked while the timer goes, and one that came meanwhile
  // taken, so that none arrives after the handler is given back.
  sigset_t only{};
  sigemptyset(&only);
  sigaddset(&only, deadline_signal());
  sigset_t before{};
  sigprocmask(SIG_BLOCK, &only, &before);
  timer_delete(timer_);
  const timespec now{};
  // The zero timeout only collects what is already pending. A signal left over would meet the
  // restored action, which by default ends the program.
  while (sigtimedwait(&only, nullptr, &now) == deadline_signal()) {
  }
  sigaction(deadline_signal(), &saved_, nullptr);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  watched_fd = -1;
}

bool ShutdownAtDeadline::fired() const { return shut_down != 0; }

}  // namespace crt16::wayland
