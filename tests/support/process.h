// Runs a program for a test: on a pseudo-terminal, as a user at a terminal
// would, or with its output captured through a pipe.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace crt16::testing {

using namespace std::chrono_literals;

// The environment of this process with the given NAME=value entries added or
// replaced (an entry "NAME=" with nothing after it removes NAME).
std::vector<std::string> environment_with(const std::vector<std::string>& changes);

// The environment without libfaketime in LD_PRELOAD (and without LD_PRELOAD
// once nothing is left in it).  A reproducibility check moves the clock by
// preloading it into the whole build; the servers, window managers and
// tools beside a test are its scenery and run on the real clock (openbox
// and weston show no window with the clock moved, and strace's injected
// delays never end).
std::vector<std::string> without_moved_clock(std::vector<std::string> env);

// Whether this process's user namespace maps the user or group id (its
// /proc/self/uid_map or gid_map covers it).  As root in a user namespace
// that maps root alone (a package build's check for root), no other user or
// group can be taken or given.
bool uid_mapped(uid_t uid);
bool gid_mapped(gid_t gid);
// Whether the group "tty" is mapped (or there is none): xterm and GNU screen
// give their terminal to it, and end at once where they cannot.
bool tty_group_mapped();

// The strings as the NULL-ended array of pointers execve takes; they must
// outlive it.  Made before a fork, so the child only calls what is safe
// after one.
std::vector<char*> exec_pointers(std::vector<std::string>& strings);

// How many bytes a terminal's input holds unread (FIONREAD).
int unread_bytes(int fd);

// How start_beside starts its program.
struct BesideOptions {
  std::string log;          // where its output goes: this file, or /dev/null when empty
  bool own_group = false;   // in a process group of its own, so it can be ended as one
  int close_in_child = -1;  // a descriptor of the test's that the program must not hold
};

// Starts a program a test needs beside it (a server, a window manager, a
// compositor), with standard input from /dev/null, that ends with the test
// however the test ends (SIGTERM when the test process goes), on the real
// clock (without libfaketime, should it be preloaded).  argv[0] is
// the program's path.  Returns its pid, or -1 when fork failed.
pid_t start_beside(std::vector<std::string> argv, std::vector<std::string> env,
                   const BesideOptions& options = {});

// Writes bytes to a pseudo-terminal's master side and returns once its slave
// side holds them for a reader (a pseudo-terminal passes them on a moment
// after the write); false when the write fails or timeout passes first.
bool type_into(int master, int slave, const std::string& bytes,
               std::chrono::milliseconds timeout = 5s);

// A child process whose standard input, output and error are one
// pseudo-terminal.  The test keeps the terminal's other end open, so it can
// read the terminal's settings and input queue after the child has gone.
// Opens a pseudo-terminal of rows x cols cells; initial is its slave side's
// settings as opened.  Throws when none can be had.
void open_pty(unsigned short rows, unsigned short cols, int& master, int& slave, termios& initial);

// Reads from fd (a pseudo-terminal's master side) onto output until done
// says the output is complete; false when timeout passes first.
bool read_until(int fd, std::string& output, const std::function<bool(std::string_view)>& done,
                std::chrono::milliseconds timeout);

class PtyProcess {
 public:
  // Whether the terminal is the child's controlling terminal, as a
  // command's under a shell is, or only where its standard descriptors go,
  // as for a process of a session without one (started by setsid, or by a
  // service with a terminal handed over).
  enum class Controlling { kYes, kNo };

  PtyProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             unsigned short rows = 24, unsigned short cols = 80,
             Controlling controlling = Controlling::kYes);
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;
  ~PtyProcess();

  // Types bytes into the terminal.
  void type(std::string_view bytes) const;
  // Closes the terminal's master side, as a terminal window that is closed
  // does: the child's terminal is hung up.  Nothing is read after it.
  void hang_up();
  // Reads what the child wrote until needle has appeared; false on timeout.
  bool wait_for(std::string_view needle, std::chrono::milliseconds timeout = 5s);
  // Reads whatever the child writes during the given time.
  void drain(std::chrono::milliseconds time);
  // Everything read so far.
  [[nodiscard]] const std::string& output() const { return output_; }

  // The terminal's settings as they stand now.
  [[nodiscard]] termios settings() const;
  // Its settings before the child started (which changes them at once:
  // the programs turn echo off from their start).
  [[nodiscard]] const termios& initial_settings() const { return initial_; }
  // Bytes typed that nobody has read yet.
  [[nodiscard]] int unread_input() const;
  // A new size in cells, and in pixels (0: not told, as a plain
  // pseudo-terminal).
  void resize(unsigned short rows, unsigned short cols, unsigned short xpixel = 0,
              unsigned short ypixel = 0) const;

  [[nodiscard]] pid_t pid() const { return pid_; }
  // Waits for the child to end and returns its wait status, or -1 when it
  // is still running after timeout.
  int wait(std::chrono::milliseconds timeout = 5s);

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  termios initial_{};
  std::string output_;
};

// How a captured run gets its standard input.
enum class Input { kDevNull, kClosed, kBytes };

// Where a captured run's standard output goes: a pipe the test reads, a pipe
// whose reader is already gone, or a device that is always full.
enum class Output { kPipe, kClosedPipe, kFull };

struct Captured {
  int status = -1;  // wait status
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs argv to the end with standard output and error captured.
Captured run_captured(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      Input input = Input::kDevNull, std::string_view bytes = {},
                      const std::string& directory = {}, Output output = Output::kPipe);

// True when two sets of terminal settings are the same in every field a
// program could change.
bool same_settings(const termios& a, const termios& b);

}  // namespace crt16::testing
