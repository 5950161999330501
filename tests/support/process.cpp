/*
 * Starts programs for the tests, on a pseudo-terminal or on pipes, and gathers what they print and
 * how they end. PtyProcess opens the terminal pair and forks in its constructor, reads through
 * read_until into output_, and kills in its destructor a child that wait has not reaped;
 * run_captured starts, reads and reaps in one call. The pointer arrays for execve are built before
 * each fork, from strings that stay alive in the calling function.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace crt16::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Polls with WNOHANG because waitpid takes no timeout. The result is the raw wait status, so exit
// code 3 comes back as 768; -1, which no ended child gives, stands for both a timeout and a failed
// waitpid.
int wait_with_timeout(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(5ms);
  }
}

bool id_mapped(const char* map, unsigned long id) {
  std::ifstream in(map);
  // Where there is no map to read, no namespace narrows the ids.
  if (!in) return true;
  unsigned long inside = 0;
  unsigned long outside = 0;
  unsigned long count = 0;
  // A map line holds the first id inside, the first id outside and a count. With "0 100000 65536",
  // id 65535 is mapped and 65536 is not. The subtraction comes after id >= inside, so it cannot
  // wrap.
  while (in >> inside >> outside >> count)
    if (id >= inside && id - inside < count) return true;
  return false;
}

}  // namespace

bool uid_mapped(uid_t uid) { return id_mapped("/proc/self/uid_map", uid); }
bool gid_mapped(gid_t gid) { return id_mapped("/proc/self/gid_map", gid); }

bool tty_group_mapped() {
  const group* tty = getgrnam("tty");
  return tty == nullptr || gid_mapped(tty->gr_gid);
}

// Drops the libfaketime entries from LD_PRELOAD and keeps the others in order, joined with colons:
// "/a/libfaketime.so.1 /b/x.so" becomes "/b/x.so". The variable goes altogether when nothing is
// left.
std::vector<std::string> without_moved_clock(std::vector<std::string> env) {
  constexpr std::string_view kPreload = "LD_PRELOAD=";
  for (auto it = env.begin(); it != env.end(); ++it) {
    if (!it->starts_with(kPreload)) continue;
    std::string kept;
    std::string_view rest = std::string_view(*it).substr(kPreload.size());
    while (!rest.empty()) {
      const std::size_t end = rest.find_first_of(" :");
      const std::string_view library = rest.substr(0, end);
      if (!library.empty() && library.find("libfaketime") == std::string_view::npos) {
        if (!kept.empty()) kept += ':';
        kept += library;
      }
      // At the last entry end is npos, and end + 1 would wrap to 0 and give the same rest for
      // ever.
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    if (kept.empty()) {
      env.erase(it);
    } else {
      *it = std::string(kPreload) + kept;
    }
    break;
  }
  return env;
}

// The pointers lead into strings, which must outlive the result and stay unchanged until execve;
// the null entry marks the end.
std::vector<char*> exec_pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  result.reserve(strings.size() + 1);
  for (auto& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

int unread_bytes(int fd) {
  int count = 0;
  ioctl(fd, FIONREAD, &count);
  return count;
}

pid_t start_beside(std::vector<std::string> argv, std::vector<std::string> env,
                   const BesideOptions& options) {
  // Made before the fork: the child only calls what is safe after one.
  std::vector<char*> args = exec_pointers(argv);
  env = without_moved_clock(std::move(env));
  std::vector<char*> envp = exec_pointers(env);
  const char* log = options.log.empty() ? "/dev/null" : options.log.c_str();
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (options.own_group) setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died before prctl took effect, and then no signal would ever come; a
    // changed parent id shows that.
    if (getppid() != parent) _exit(1);
    const int null = open("/dev/null", O_RDWR);
    const int out = open(log, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, 0);
    dup2(out, 1);
    dup2(out, 2);
    if (options.close_in_child >= 0) close(options.close_in_child);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // Set on both sides, so that the group is there whichever runs first.
  if (options.own_group) setpgid(pid, pid);
  return pid;
}

// Returns once the terminal has queued the bytes: with 2 unread and 3 typed, it waits for 5.
// Nothing may read the slave meanwhile, or the count falls short and the call times out. In
// canonical mode Linux counts a line only when it is complete.
bool type_into(int master, int slave, const std::string& bytes, std::chrono::milliseconds timeout) {
  const auto unread = [slave] { return unread_bytes(slave); };
  const int held = unread();
  if (write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return false;
  const auto deadline = Clock::now() + timeout;
  while (unread() < held + static_cast<int>(bytes.size())) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
  for (const auto& change : changes) {
    // The name keeps its '=', so that TERM=x replaces TERM but not TERMINFO. A change that ends at
    // the '=' just removes the variable. Each change needs a '=', since an empty name would match
    // every entry.
    const auto name = change.substr(0, change.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
    if (change.size() > name.size()) env.push_back(change);
  }
  return env;
}

PtyProcess::PtyProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       unsigned short rows, unsigned short cols, Controlling controlling) {
  open_pty(rows, cols, master_, slave_, initial_);
  auto args = argv;
  auto envs = env;
  auto arg_pointers = exec_pointers(args);
  auto env_pointers = exec_pointers(envs);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The new session comes first, because only a session leader without a terminal can take one
    // with TIOCSCTTY.
    setsid();
    if (controlling == Controlling::kYes) ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0);
    dup2(slave_, 1);
    dup2(slave_, 2);
    close(master_);
    close(slave_);
    execve(arg_pointers[0], arg_pointers.data(), env_pointers.data());
    _exit(127);
  }
}

PtyProcess::~PtyProcess() {
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(master_);
  close(slave_);
}

void PtyProcess::hang_up() {
  close(master_);
  // -1 keeps the destructor from closing a descriptor that has since been given the same number.
  master_ = -1;
}

void PtyProcess::type(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("writing to the terminal failed");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void open_pty(unsigned short rows, unsigned short cols, int& master, int& slave, termios& initial) {
  winsize size{};
  size.ws_row = rows;
  size.ws_col = cols;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  tcgetattr(slave, &initial);
}

bool read_until(int fd, std::string& output, const std::function<bool(std::string_view)>& done,
                std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // done is asked before the first read, so text gathered by an earlier call counts and returns at
  // once.
  while (!done(output)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<std::size_t>(n));
    } else {
      // A hung-up terminal stays ready while its reads fail; the pause keeps the loop from
      // spinning until the deadline.
      std::this_thread::sleep_for(5ms);
    }
  }
  return true;
}

bool PtyProcess::wait_for(std::string_view needle, std::chrono::milliseconds timeout) {
  return read_until(
      master_, output_,
      [needle](std::string_view output) { return output.find(needle) != std::string_view::npos; },
      timeout);
}

void PtyProcess::drain(std::chrono::milliseconds time) {
  // The needle is not expected to turn up, so this reads for the whole time.
  wait_for(std::string(1, '\0') + "never-written", time);
}

termios PtyProcess::settings() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

int PtyProcess::unread_input() const { return unread_bytes(slave_); }

void PtyProcess::resize(unsigned short rows, unsigned short cols, unsigned short xpixel,
                        unsigned short ypixel) const {
  winsize size{};
  size.ws_row = rows;
  size.ws_col = cols;
  size.ws_xpixel = xpixel;
  size.ws_ypixel = ypixel;
  ioctl(master_, TIOCSWINSZ, &size);
}

int PtyProcess::wait(std::chrono::milliseconds timeout) {
  const int status = wait_with_timeout(pid_, timeout);
  if (status != -1) reaped_ = true;
  return status;
}

// Reads until both outputs end or 20 seconds pass; the child then has 5 more to end before it is
// killed, which leaves status at -1. bytes is written before any output is read, so it should fit
// in a pipe's buffer.
Captured run_captured(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      Input input, std::string_view bytes, const std::string& directory,
                      Output output) {
  int out_pipe[2];
  int err_pipe[2];
  int in_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || pipe(in_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (output == Output::kClosedPipe) {
    // Nobody holds the read end from the start: every write of the child fails.
    close(out_pipe[0]);
    // Takes the closed end's place, so that the reading loop has a valid descriptor, which gives
    // end of file at once.
    out_pipe[0] = open("/dev/null", O_RDONLY);
  }
  auto args = argv;
  auto envs = env;
  auto arg_pointers = exec_pointers(args);
  auto env_pointers = exec_pointers(envs);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    if (input == Input::kDevNull) {
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      close(null);
    } else if (input == Input::kClosed) {
      close(0);
    } else {
      dup2(in_pipe[0], 0);
    }
    if (output == Output::kFull) {
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, 1);
      // With the input closed, full can itself be 0; closing it after the dup2 leaves 0 closed
      // again.
      close(full);
    } else {
      dup2(out_pipe[1], 1);
    }
    dup2(err_pipe[1], 2);
    for (const int fd :
         {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1]}) {
      // Spares the descriptors just set up. The child's copy of in_pipe[1] has to go, or its
      // standard input would never end.
      if (fd > 2) close(fd);
    }
    execve(arg_pointers[0], arg_pointers.data(), env_pointers.data());
    _exit(127);
  }
  // While the parent holds a write end, reading that pipe never reaches its end.
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(in_pipe[0]);

  if (input == Input::kBytes && !bytes.empty()) {
    [[maybe_unused]] const ssize_t n = write(in_pipe[1], bytes.data(), bytes.size());
  }
  close(in_pipe[1]);

  Captured result;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_count = 2;
  const auto deadline = Clock::now() + 20s;
  while (open_count > 0 && Clock::now() < deadline) {
    if (poll(fds, 2, 1000) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (const auto& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  result.status = wait_with_timeout(pid, 5s);
  if (result.status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return result;
}

// Goes field by field because padding could differ between equal settings; c_line is not compared.
bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace crt16::testing
