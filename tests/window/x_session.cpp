/*
 * Starts the X servers, window managers and stand-alone X endpoints that tests run against, and
 * inspects or acts on windows through Xlib, xwd and xdotool. Constructors start a process, socket
 * or thread and destructors undo it; a failed constructor leaves an error text or an invalid
 * descriptor instead of throwing, so ok() has to be asked before the object is used. The ":N"
 * string from display() ties the parts together: the window managers, the proxy and the window
 * functions all take one. The window functions open a connection or run a tool afresh on each
 * call. The proxy and the refusing endpoint do their socket work on a thread of their own, which a
 * byte written to a pipe wakes or ends.
 */
#include "tests/window/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/support/process.h"

namespace crt16::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Reads 4 bytes without a bounds check, so the caller must know that at + 4 lies within bytes. The
// cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the rest. Bytes 00
// 00 01 02 give 258.
std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Counts the zero bits below the lowest set bit: 0xFF00 gives 8, 0xFF gives 0. The test for 0
// keeps an empty mask from looping for ever.
int shift_of(std::uint32_t mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1U) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

std::string hex(unsigned long window) {
  std::ostringstream out;
  out << "0x" << std::hex << window;
  return out.str();
}

}  // namespace

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry would turn the candidate into "/name" in the root directory, so it is
    // passed over.
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

XServer::XServer(int width, int height, const std::vector<std::string>& extra) {
  const std::string xvfb = find_program("Xvfb");
  if (xvfb.empty()) {
    error_ = "Xvfb is not installed";
    return;
  }
  int ready[2];
  // Plain pipe() rather than pipe2 with O_CLOEXEC: the write end has to stay open across exec,
  // since Xvfb gets it by number as its -displayfd.
  if (pipe(ready) != 0) {
    error_ = "pipe failed";
    return;
  }
  const std::string fd = std::to_string(ready[1]);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // -noreset: by default the server resets whenever its last client goes,
  // and a client connecting during the reset is refused.  SDL connects,
  // disconnects and connects again while it starts, so on a busy machine
  // rootplot could find no desktop.  A real desktop always has clients.
  std::vector<std::string> argv = {xvfb,   "-displayfd", fd,    "-screen", "0",
                                   screen, "-nolisten",  "tcp", "-noreset"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  // The server goes with the test, however the test ends.
  BesideOptions options;
  options.close_in_child = ready[0];
  pid_ = start_beside(argv, environment_with({}), options);
  if (pid_ < 0) {
    close(ready[0]);
    close(ready[1]);
    error_ = "fork failed";
    return;
  }
  // With the parent's copy of the write end closed, an Xvfb that exits early makes read return 0,
  // and the loop below stops at once instead of waiting out its 30 seconds.
  close(ready[1]);
  // Xvfb writes the number once it listens; a slow machine may take a while.
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  // The number may arrive in pieces, so it counts as complete only with its newline. Polling in
  // slices of 500 ms lets the deadline be looked at even when nothing comes.
  while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
    pollfd in{ready[0], POLLIN, 0};
    if (poll(&in, 1, 500) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(ready[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  close(ready[0]);
  // pid_ stays set here, so the destructor still stops a server that was too slow to answer.
  if (number.find('\n') == std::string::npos) {
    error_ = "Xvfb did not start";
    return;
  }
  // "99\n" becomes ":99".
  display_ = ":" + number.substr(0, number.find('\n'));
}

XServer::~XServer() {
  // Must come before kill(): a pid of -1 would signal every process the test may signal, and 0 its
  // own process group. It covers both a server that never started and one that kill_now() has
  // already reaped.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  // waitpid returns 0 while the server still runs. Its pid, once reaped, or -1 on an error ends
  // the loop.
  while (waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void XServer::kill_now() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  // The pid has been reaped and the system may give it to another process, so it is forgotten here
  // and the destructor does nothing.
  pid_ = -1;
}

namespace {

// Whether a window manager has announced itself on display's root window
// (_NET_SUPPORTING_WM_CHECK naming a window).
bool manager_announced(const std::string& display) {
  ::Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* value = nullptr;
  // Asks for one 32-bit item. A missing property also returns Success, with type None and a count
  // of 0, so the type and count have to be tested as well.
  const bool announced = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW,
                                            &type, &format, &count, &left, &value) == Success &&
                         type == XA_WINDOW && count == 1;
  if (value != nullptr) XFree(value);
  XCloseDisplay(x);
  return announced;
}

}  // namespace

WindowManager::WindowManager(const std::string& display, const std::string& name) {
  const std::string program = find_program(name);
  const std::string session = find_program("dbus-run-session");
  // dbus-run-session matters for xfwm4 alone; other managers start without it.
  if (program.empty() || (name == "xfwm4" && session.empty())) {
    error_ = name + " is not installed";
    return;
  }
  std::vector<std::string> argv = {program};
  if (name == "xfwm4") argv = {session, "--", program, "--compositor=on", "--sm-client-disable"};
  // A process group of its own, so that the D-Bus daemon and whatever the
  // manager starts go with it.
  BesideOptions options;
  options.own_group = true;
  pid_ = start_beside(argv, environment_with({"DISPLAY=" + display}), options);
  if (pid_ < 0) {
    error_ = "fork failed";
    return;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (!manager_announced(display)) {
    // A manager that exits early ends the wait at once, instead of after the full 30 seconds.
    if (Clock::now() >= deadline || waitpid(pid_, nullptr, WNOHANG) == pid_) {
      error_ = name + " did not start";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

WindowManager::~WindowManager() {
  if (pid_ <= 0) return;
  // The negative pid signals the whole process group, which own_group made the manager the leader
  // of.
  kill(-pid_, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The loop above waits for the group's leader alone. Whatever else in the group outlived SIGTERM
  // is killed here.
  kill(-pid_, SIGKILL);
}

namespace {

// A listening socket in the abstract namespace where XCB looks first, at a
// display number from 4000 up that nobody uses; -1 when none was free.
int listen_at_free_display(std::string& display) {
  for (int number = 4000; number < 4500; ++number) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    // A socket file means that a server uses this number, even if its abstract name is free.
    if (access(path.c_str(), F_OK) == 0) continue;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Failing to create a socket has nothing to do with the number, so trying the next one would
    // not help.
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path[0] keeps the zero from the initializer, and that leading NUL makes the name
    // abstract. The path starts at index 1.
    std::copy(path.begin(), path.end(), address.sun_path + 1);
    // Every byte within the length is part of an abstract name, trailing zeros too, so the length
    // must stop right after the path. For "/tmp/.X11-unix/X4000" that is the offset of sun_path,
    // plus 1, plus 20. Passing sizeof address would give a name no client looks for.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    // bind is what really claims the number: it fails when another process holds the name, even
    // one that took it after the access() check, and the loop moves on.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(fd, 16) == 0) {
      display = ":" + std::to_string(number);
      return fd;
    }
    close(fd);
  }
  return -1;
}

// Builds the address just as listen_at_free_display does, since both ends must agree on every byte
// of the name. The caller owns the descriptor returned.
int connect_abstract(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::copy(path.begin(), path.end(), address.sun_path + 1);
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One client of the proxy: its socket, the server's, and how much of the
// server's setup reply is still to pass (-1 while its length is unknown).
struct Relay {
  // Relay does not close its sockets, as it is moved about inside a vector; run() closes them
  // after its loop.
  int client = -1;
  int server = -1;
  std::string reply;     // the server's bytes read so far, up to the setup reply's end
  std::size_t sent = 0;  // of which passed on to the client
  // Never cleared once set. Both sockets stay open, so the two sides see silence and not a closed
  // connection.
  bool stalled = false;
};

}  // namespace

StallingXProxy::StallingXProxy(const std::string& server_display, bool after_handshake)
    : after_handshake_(after_handshake) {
  // Expects ":N" with no screen suffix: ":99" becomes "/tmp/.X11-unix/X99".
  server_ = "/tmp/.X11-unix/X" + server_display.substr(1);
  if (pipe2(stop_, O_CLOEXEC) != 0) return;
  listener_ = listen_at_free_display(display_);
  if (listener_ < 0) return;
  // Started last, because run() uses server_, listener_ and stop_ from its first pass on.
  thread_ = std::thread([this] { run(); });
}

void StallingXProxy::stall() {
  // Set before the byte is written. The byte makes run() stall the connections it already has; the
  // flag stalls those accepted later.
  stall_ = true;
  // Wakes the relay's poll, so that it stops reading at once.
  const char byte = 1;
  (void)!write(stop_[1], &byte, 1);
}

StallingXProxy::~StallingXProxy() {
  if (thread_.joinable()) {
    // Set before the byte is written, because run() looks at the flag after the wake-up to tell a
    // stop from a stall.
    stopping_ = true;
    const char byte = 0;
    (void)!write(stop_[1], &byte, 1);
    // The descriptors may be closed only after the join, as the thread polls them until then.
    thread_.join();
  }
  if (listener_ >= 0) close(listener_);
  for (const int fd : stop_)
    if (fd >= 0) close(fd);
}

void StallingXProxy::run() {
  std::vector<Relay> relays;
  for (;;) {
    // Rebuilt on each pass in a fixed layout: 0 is the stop pipe, 1 the listener, and relay i has
    // its client at 2 + 2 * i and its server at 3 + 2 * i. The reads below rely on these
    // positions.
    std::vector<pollfd> fds = {{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (const Relay& relay : relays) {
      // Once stalled, nothing is read from either side again.
      fds.push_back({relay.client, static_cast<short>(relay.stalled ? 0 : POLLIN), 0});
      fds.push_back({relay.server, static_cast<short>(relay.stalled ? 0 : POLLIN), 0});
    }
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents != 0) {
      char byte = 0;
      (void)!read(stop_[0], &byte, 1);
      if (stopping_) break;
      for (Relay& relay : relays) relay.stalled = true;
      // Goes back to poll without serving the sockets, so data that was ready in the same pass is
      // not passed on after the stall.
      continue;
    }
    if ((fds[1].revents & POLLIN) != 0) {
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      // Each client gets a connection of its own to the real server. If that fails, the client is
      // closed rather than left waiting.
      const int server = client >= 0 ? connect_abstract(server_) : -1;
      if (server >= 0) {
        relays.push_back(Relay{client, server, {}, 0, stall_.load()});
      } else if (client >= 0) {
        close(client);
      }
      // fds has no entries for a relay just added, so going on to the loop below would index past
      // its end. Data ready on other relays is reported again by the next poll.
      continue;
    }
    for (std::size_t i = 0; i < relays.size(); ++i) {
      Relay& relay = relays[i];
      if (relay.stalled) continue;
      char buffer[4096];
      if ((fds[2 + 2 * i].revents & POLLIN) != 0) {
        const ssize_t n = read(relay.client, buffer, sizeof buffer);
        if (n > 0) (void)!write(relay.server, buffer, static_cast<std::size_t>(n));
      }
      if ((fds[3 + 2 * i].revents & POLLIN) != 0 && !after_handshake_) {
        const ssize_t n = read(relay.server, buffer, sizeof buffer);
        if (n > 0) (void)!write(relay.client, buffer, static_cast<std::size_t>(n));
      } else if ((fds[3 + 2 * i].revents & POLLIN) != 0) {
        // Only as far as the end of the setup reply: 8 bytes, then 4 times
        // the length in bytes 6 and 7 (the client's byte order, little
        // endian from XCB and Xlib here).
        const ssize_t n = read(relay.server, buffer, sizeof buffer);
        if (n <= 0) continue;
        relay.reply.append(buffer, static_cast<std::size_t>(n));
        // The length field is not complete yet. Nothing is passed on until it is, and the bytes
        // wait in reply.
        if (relay.reply.size() < 8) continue;
        const std::size_t length = static_cast<unsigned char>(relay.reply[6]) |
                                   std::size_t{static_cast<unsigned char>(relay.reply[7])} << 8;
        // Bytes 6 and 7 of 02 01 give a length of 258, so the setup reply ends at 8 + 4 * 258 =
        // 1040.
        const std::size_t end = 8 + 4 * length;
        // One read may run past the end of the setup reply. The bytes beyond end stay in reply and
        // never reach the client.
        const std::size_t to = std::min(relay.reply.size(), end);
        if (to > relay.sent)
          (void)!write(relay.client, relay.reply.data() + relay.sent, to - relay.sent);
        relay.sent = to;
        if (relay.sent >= end) relay.stalled = true;
      }
    }
  }
  for (const Relay& relay : relays) {
    close(relay.client);
    close(relay.server);
  }
}

// One thread serves the clients one after another, and it reads reason_ without a lock because
// nothing changes it after construction.
RefusingXServer::RefusingXServer(std::string reason) : reason_(std::move(reason)) {
  if (pipe2(stop_, O_CLOEXEC) != 0) return;
  listener_ = listen_at_free_display(display_);
  if (listener_ < 0) return;
  thread_ = std::thread([this] {
    for (;;) {
      pollfd fds[2] = {{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      // The byte need not be read, since any event on the pipe ends the thread.
      if (fds[0].revents != 0) return;
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // The setup request's 12 fixed bytes say how long its cookie is.
      std::string request;
      char buffer[512];
      while (request.size() < 12) {
        const ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      // Failed: the reason's length, the protocol version, the length of
      // what follows in 4-byte units, then the reason, padded (little
      // endian, as the clients here send).
      const std::size_t padded = (reason_.size() + 3) / 4 * 4;
      // Byte 0 stays zero, which is the status Failed. A reason of 10 bytes is padded to 12, so
      // byte 1 holds 10, bytes 6 and 7 hold 3, and the whole reply is 20 bytes.
      std::string reply(8, '\0');
      // The length has a single byte in the protocol, so it is capped at 255.
      reply[1] = static_cast<char>(std::min<std::size_t>(reason_.size(), 255));
      reply[2] = 11;
      reply[6] = static_cast<char>((padded / 4) & 0xFF);
      reply[7] = static_cast<char>((padded / 4) >> 8);
      reply += reason_;
      reply.resize(8 + padded, '\0');
      (void)!write(client, reply.data(), reply.size());
      close(client);
    }
  });
}

RefusingXServer::~RefusingXServer() {
  if (thread_.joinable()) {
    const char byte = 0;
    (void)!write(stop_[1], &byte, 1);
    // Joined before the descriptors are closed, as the thread polls both until it returns.
    thread_.join();
  }
  if (listener_ >= 0) close(listener_);
  for (const int fd : stop_)
    if (fd >= 0) close(fd);
}

SilentXServer::SilentXServer() {
  // Display numbers far above those servers take, each tried until one is
  // free: tests running side by side each get their own.
  for (int number = 4000; number < 4500 && fd_ < 0; ++number) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    if (access(path.c_str(), F_OK) == 0) continue;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Abstract: a name that starts with a NUL byte, and no file.
    std::copy(path.begin(), path.end(), address.sun_path + 1);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    // accept is never called: the kernel completes connections from the listen backlog, so a
    // client connects and writes its request, then waits for a reply that does not come.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(fd, 16) == 0) {
      fd_ = fd;
      display_ = ":" + std::to_string(number);
    } else {
      close(fd);
    }
  }
}

SilentXServer::~SilentXServer() {
  if (fd_ >= 0) close(fd_);
}

WindowImage read_window(const std::string& display, unsigned long window) {
  WindowImage image;
  // Looked up once per process, so a later change to PATH has no effect.
  static const std::string xwd = find_program("xwd");
  if (xwd.empty()) {
    image.error = "xwd is not installed";
    return image;
  }
  const Captured run =
      run_captured({xwd, "-silent", "-id", hex(window)}, environment_with({"DISPLAY=" + display}));
  const std::string& bytes = run.out;
  // 100 bytes are the 25 header fields of 4 bytes, which keeps every big_endian call below within
  // the output.
  if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0 || bytes.size() < 100) {
    image.error = "xwd failed: " + run.err;
    return image;
  }
  // The XWD header: 25 big-endian 32-bit fields, then the window's name.
  const std::uint32_t header_size = big_endian(bytes, 0);
  const std::uint32_t format = big_endian(bytes, 2 * 4);
  const std::uint32_t width = big_endian(bytes, 4 * 4);
  const std::uint32_t height = big_endian(bytes, 5 * 4);
  const std::uint32_t byte_order = big_endian(bytes, 7 * 4);
  const std::uint32_t bits_per_pixel = big_endian(bytes, 11 * 4);
  const std::uint32_t bytes_per_line = big_endian(bytes, 12 * 4);
  const std::uint32_t masks[3] = {big_endian(bytes, 14 * 4), big_endian(bytes, 15 * 4),
                                  big_endian(bytes, 16 * 4)};
  const std::uint32_t colours = big_endian(bytes, 19 * 4);
  // header_size already includes the window's name. The colour map follows with 12 bytes an entry,
  // and the pixels come after it: a header of 107 bytes with 256 colours puts them at 107 + 3072 =
  // 3179.
  const std::size_t data = header_size + static_cast<std::size_t>(colours) * 12;
  // Accepts ZPixmap (format 2) with 32 bits a pixel and 8-bit red, green and blue in that order,
  // which the loop below takes for granted. The size test comes before any pixel is read, so
  // truncated output ends as an error.
  if (format != 2 || bits_per_pixel != 32 || masks[0] != 0xFF0000 || masks[1] != 0xFF00 ||
      masks[2] != 0xFF || bytes.size() < data + static_cast<std::size_t>(height) * bytes_per_line) {
    image.error = "an XWD image of a kind not read here (format " + std::to_string(format) + ", " +
                  std::to_string(bits_per_pixel) + " bits a pixel)";
    return image;
  }
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.reserve(static_cast<std::size_t>(width) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Rows are bytes_per_line apart, which may be more than 4 * width when they are padded.
      const std::size_t at = data + static_cast<std::size_t>(y) * bytes_per_line + 4 * x;
      std::uint32_t value = 0;
      for (std::size_t i = 0; i < 4; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[at + i]);
        // byte_order 0: least significant byte first.
        value |= static_cast<std::uint32_t>(byte) << (byte_order == 0 ? 8 * i : 8 * (3 - i));
      }
      Rgb pixel;
      // The value 0x00123456 gives r 0x12, g 0x34 and b 0x56; the top byte is ignored.
      pixel.r = static_cast<std::uint8_t>((value & masks[0]) >> shift_of(masks[0]));
      pixel.g = static_cast<std::uint8_t>((value & masks[1]) >> shift_of(masks[1]));
      pixel.b = static_cast<std::uint8_t>((value & masks[2]) >> shift_of(masks[2]));
      image.pixels.push_back(pixel);
    }
  }
  return image;
}

std::vector<unsigned long> find_windows(const std::string& display, const std::string& name) {
  static const std::string xdotool = find_program("xdotool");
  std::vector<unsigned long> windows;
  if (xdotool.empty()) return windows;
  // The name becomes part of a regular expression, so characters special there act as a pattern.
  // The anchors keep "plot" from matching "rootplot".
  const Captured run = run_captured({xdotool, "search", "--name", "^" + name + "$"},
                                    environment_with({"DISPLAY=" + display}));
  std::istringstream ids(run.out);
  unsigned long id = 0;
  while (ids >> id) windows.push_back(id);
  return windows;
}

std::vector<unsigned long> top_level_windows(const std::string& display) {
  std::vector<unsigned long> shown;
  ::Display* x = XOpenDisplay(display.c_str());
  // A display that cannot be opened gives the same empty list as one that shows no windows.
  if (x == nullptr) return shown;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      // Unmapped children are left out; they exist on the root window but show nothing.
      if (XGetWindowAttributes(x, children[i], &attributes) != 0 &&
          attributes.map_state == IsViewable)
        shown.push_back(children[i]);
    }
    if (children != nullptr) XFree(children);
  }
  XCloseDisplay(x);
  return shown;
}

unsigned long wait_for_window(const std::string& display, const std::string& name, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Searched before the deadline is looked at, so even a timeout of 0 gets one try. Several
    // matches count as not yet found, and the wait goes on in case the others go.
    const std::vector<unsigned long> windows = find_windows(display, name);
    if (windows.size() == 1) return windows.front();
    if (Clock::now() >= deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool bind_keysyms(const std::string& display, const std::vector<std::string>& names) {
  ::Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  int first = 0;
  int last = 0;
  XDisplayKeycodes(x, &first, &last);
  bool all = true;
  // Shared by all the names and only ever lowered, so keycodes already found taken are not asked
  // about again.
  int free_code = last;
  for (const std::string& name : names) {
    const KeySym symbol = XStringToKeysym(name.c_str());
    if (symbol == NoSymbol) {
      all = false;
      continue;
    }
    // The symbol already has a keycode, and its mapping is left alone.
    if (XKeysymToKeycode(x, symbol) != 0) continue;
    // The highest keycode with no symbol at all.
    for (; free_code >= first; --free_code) {
      int per = 0;
      // per receives how many symbols the server keeps for a keycode; the keycode is free only if
      // all of them are NoSymbol.
      KeySym* symbols = XGetKeyboardMapping(x, static_cast<KeyCode>(free_code), 1, &per);
      bool empty = true;
      for (int i = 0; i < per; ++i) empty = empty && symbols[i] == NoSymbol;
      XFree(symbols);
      if (empty) break;
    }
    // No free keycode is left for this name, so the search ends. Names bound before it keep their
    // keycodes.
    if (free_code < first) {
      all = false;
      break;
    }
    KeySym bound = symbol;
    XChangeKeyboardMapping(x, free_code, 1, &bound, 1);
    // Waits until the server has handled the change, so the next mapping request is answered with
    // it in place.
    XSync(x, False);
    // The keycode just used must not be offered to the next name: if 255 was taken now, the search
    // goes on from 254.
    --free_code;
  }
  XCloseDisplay(x);
  return all;
}

bool request_close(const std::string& display, unsigned long window) {
  ::Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server sends the event to the client that created the window. A
  // nonzero result says that the request was sent, not that the window closed, so a caller has to
  // wait for that separately.
  const Status sent = XSendEvent(x, window, False, NoEventMask, &event);
  XSync(x, False);
  XCloseDisplay(x);
  return sent != 0;
}

}  // namespace crt16::testing
