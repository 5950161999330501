// A job under a job-control shell on a pseudo-terminal, for tests of what a
// program does when it is stopped and continued.
//
// A process on a terminal of its own (setsid, as PtyProcess starts one) is
// in an orphaned process group, where the kernel drops SIGTSTP, so nothing
// stops there.  Here a small shell is the session leader and runs the job in
// a process group of its own, in the terminal's foreground, as an
// interactive shell runs a command; the test then has it stopped, brought
// back with fg or continued with bg.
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

class PtyJob {
 public:
  // Where the job starts: in the terminal's foreground, as a command the
  // shell runs, or in its background, as `command &`.
  enum class Start { kForeground, kBackground };

  // body runs in the job's process with the terminal as its standard input,
  // output and error; what it returns is the job's exit status.
  explicit PtyJob(const std::function<int()>& body, unsigned short rows = 24,
                  unsigned short cols = 80, Start start = Start::kForeground);
  PtyJob(const PtyJob&) = delete;
  PtyJob& operator=(const PtyJob&) = delete;
  ~PtyJob();

  // A body that runs argv with the environment env.
  static std::function<int()> exec(const std::vector<std::string>& argv,
                                   const std::vector<std::string>& env);

  // Types bytes into the terminal.
  void type(std::string_view bytes) const;
  // Reads what the job wrote until needle has appeared after the first
  // `from` bytes of the output; false on timeout.
  bool wait_for(std::string_view needle, std::size_t from = 0,
                std::chrono::milliseconds timeout = 5s);
  // Reads what the job writes until done holds for the output; false on
  // timeout.
  bool wait_until(const std::function<bool(std::string_view)>& done,
                  std::chrono::milliseconds timeout = 5s);
  // Everything read so far.
  [[nodiscard]] const std::string& output() const { return output_; }
  // The terminal's settings as they stand now, and before the job started.
  [[nodiscard]] termios settings() const;
  [[nodiscard]] const termios& initial_settings() const { return initial_; }
  // Sets the terminal's settings, as a shell puts its own back.
  void set_settings(const termios& settings) const;
  // Waits until pred holds for the terminal's settings; false on timeout.
  bool wait_for_settings(const std::function<bool(const termios&)>& pred,
                         std::chrono::milliseconds timeout = 5s) const;

  // The job's process id (its process group too).
  [[nodiscard]] pid_t pid() const { return job_; }

  // Waits until the job has stopped (by a signal the test sent, or a key
  // the test typed); the shell then takes the terminal back, as after
  // Ctrl-Z.  False when it did not stop in time.
  bool wait_stopped(std::chrono::milliseconds timeout = 5s);
  // Whether the job is stopped now (its state as ps shows it), without
  // waiting for it.
  [[nodiscard]] bool stopped_now() const;
  // fg: gives the terminal to the job and continues it.
  void foreground();
  // bg: continues the job, the terminal staying with the shell.
  void background();
  // The job's wait status once it has ended, or -1 when it is still there
  // after timeout.
  int wait(std::chrono::milliseconds timeout = 5s);

 private:
  // One exchange with the shell: a command byte, then its report.
  bool ask(char command, std::string& report, std::chrono::milliseconds timeout);

  int master_ = -1;
  int slave_ = -1;
  int commands_ = -1;  // to the shell
  int reports_ = -1;   // from the shell
  pid_t shell_ = -1;
  pid_t job_ = -1;
  int status_ = -1;
  termios initial_{};
  std::string output_;
};

}  // namespace crt16::testing
