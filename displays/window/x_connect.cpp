#include "displays/window/x_connect.h"

#include "displays/window/x_wait.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/environment.h"

namespace crt16::window {

namespace {

// What the connecting thread and the waiting caller share; whichever of
// them is last lets go of it.
struct Attempt {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;
  xcb_connection_t* connection = nullptr;
  int screen = 0;
  int error = 0;  // errno after xcb_connect
};

void connect_now(Attempt& attempt) {
  errno = 0;
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screen);
  const int error = errno;
  std::unique_lock lock(attempt.mutex);
  if (attempt.abandoned) {
    lock.unlock();
    xcb_disconnect(connection);
    return;
  }
  attempt.connection = connection;
  attempt.screen = screen;
  attempt.error = error;
  attempt.done = true;
  attempt.finished.notify_one();
}

std::string reason(int code, int error) {
  switch (code) {
    case XCB_CONN_CLOSED_PARSE_ERR:
      return "not a display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return "no such screen";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return "out of memory";
    default:
      if (error != 0 && error != EAGAIN) return std::strerror(error);
      return "the X server refused the connection";
  }
}

}  // namespace

std::string display_named() {
  const char* display = environment_value("DISPLAY");
  if (display == nullptr) return "DISPLAY unset";
  // Control characters in the value would reach the terminal as they are.
  std::string named = "DISPLAY=";
  for (const char* c = display; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      named += escaped;
    } else {
      named += *c;
    }
  }
  return named;
}

std::string unanswered_why(std::chrono::milliseconds deadline) {
  const auto seconds = std::chrono::duration<double>(deadline).count();
  char amount[32];
  std::snprintf(amount, sizeof amount, "%g", seconds);
  return "no desktop display reachable (" + display_named() + " did not answer within " + amount +
         " s)";
}

xcb_connection_t* connect_x(std::chrono::milliseconds deadline, int* screen, std::string& why) {
  const char* display = environment_value("DISPLAY");
  if (display == nullptr) {
    why = "no desktop display reachable (DISPLAY is not set)";
    return nullptr;
  }
  auto attempt = std::make_shared<Attempt>();
  std::thread worker;
  {
    // The thread takes no signals: the program's handlers expect to run on
    // its own thread, and a stopped connection must not swallow a Ctrl-C.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
      worker = std::thread([attempt] { connect_now(*attempt); });
    } catch (const std::system_error&) {
      // No thread to be had: connect here, without the deadline.
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  if (!worker.joinable()) connect_now(*attempt);

  std::unique_lock lock(attempt->mutex);
  const auto until = std::chrono::steady_clock::now() + deadline;
  if (!attempt->finished.wait_until(lock, until, [&] { return attempt->done; })) {
    attempt->abandoned = true;
    lock.unlock();
    worker.detach();
    why = unanswered_why(deadline);
    return nullptr;
  }
  lock.unlock();
  if (worker.joinable()) worker.join();

  xcb_connection_t* connection = attempt->connection;
  if (const int code = xcb_connection_has_error(connection); code != 0) {
    xcb_disconnect(connection);
    why = "no desktop display reachable (" + display_named() + ": " + reason(code, attempt->error) +
          ")";
    return nullptr;
  }
  // A server may pass the handshake and then answer nothing (a stalled
  // forwarded display, a frozen desktop): one round trip, under the same
  // deadline, before anyone relies on it.
  void* reply = nullptr;
  const Waited how = reply_by(connection, xcb_get_input_focus(connection).sequence, until, &reply);
  std::free(reply);
  if (how != Waited::kDone) {
    xcb_disconnect(connection);
    why = how == Waited::kLate
              ? unanswered_why(deadline)
              : "no desktop display reachable (" + display_named() + ": the connection broke)";
    return nullptr;
  }
  *screen = attempt->screen;
  return connection;
}

}  // namespace crt16::window
