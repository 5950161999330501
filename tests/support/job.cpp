/*
 * Runs three processes: the test, a small shell it forks, and the job the shell forks in turn. The
 * test sends the shell one-byte commands down one pipe and reads fixed-size reports from another;
 * ask does each exchange and collects the job's terminal output while it waits. The shell's first
 * report carries the job's pid and comes without a command, so the constructor takes it before
 * anything else is asked. The job is the shell's child, so its wait status reaches the test only
 * in an 'E' report, which ask keeps in status_.
 */
#include "tests/support/job.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "tests/support/process.h"

namespace crt16::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A report is one kind byte and an int in memory order, the exact size ask collects. It is small
// enough for a pipe to take in one piece.
void write_report(int fd, char kind, int value) {
  char message[1 + sizeof value];
  message[0] = kind;
  std::memcpy(message + 1, &value, sizeof value);
  [[maybe_unused]] const ssize_t n = write(fd, message, sizeof message);
}

// The shell: session leader on the terminal, runs body as its one job and
// answers the test's commands until the job has ended.
[[noreturn]] void run_shell(int slave, int commands, int reports, const std::function<int()>& body,
                            bool foreground) {
  // TIOCSCTTY needs a session leader without a controlling terminal, which setsid provides.
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  // As an interactive shell: it may take the terminal back from the
  // background, and it is not stopped itself.
  for (const int signal_number : {SIGTTOU, SIGTTIN, SIGTSTP}) signal(signal_number, SIG_IGN);

  const pid_t job = fork();
  if (job == 0) {
    // Done here and by the shell below, so the group exists whichever process runs first.
    setpgid(0, 0);
    if (foreground) tcsetpgrp(slave, getpid());
    // Only after tcsetpgrp: until then the job still ignores SIGTTOU as the shell does, and so is
    // not stopped for taking the terminal from a background group.
    for (const int signal_number : {SIGTTOU, SIGTTIN, SIGTSTP}) signal(signal_number, SIG_DFL);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    for (const int fd : {slave, commands, reports}) {
      if (fd > 2) close(fd);
    }
    // As a program's return from main: with its exit handlers.
    std::exit(body());
  }
  setpgid(job, job);
  if (foreground) tcsetpgrp(slave, job);
  // Sent once the group and the foreground are set, so the constructor returns with both in place.
  write_report(reports, 'P', job);

  int status = -1;
  bool ended = false;
  // Ends when the test's end of the command pipe is closed and read returns 0.
  for (char command = 0; read(commands, &command, 1) == 1;) {
    // The job has been reaped, so its pid may belong to another process; later commands get the
    // same status again and signal nobody.
    if (ended) {
      write_report(reports, 'E', status);
      continue;
    }
    if (command == 'w' || command == 'x') {
      int now = 0;
      // 'w' returns for a stop or an end, 'x' only for an end.
      while (waitpid(job, &now, command == 'w' ? WUNTRACED : 0) < 0 && errno == EINTR) {
      }
      if (WIFSTOPPED(now)) {
        tcsetpgrp(slave, getpgrp());
        write_report(reports, 'S', now);
      } else {
        ended = true;
        status = now;
        write_report(reports, 'E', status);
      }
    } else if (command == 'f') {
      // The terminal goes over before SIGCONT; the other way round the job could touch it from the
      // background and be stopped again.
      tcsetpgrp(slave, job);
      kill(-job, SIGCONT);
      write_report(reports, 'F', 0);
    } else if (command == 'b') {
      kill(-job, SIGCONT);
      write_report(reports, 'B', 0);
    }
  }
  // Skips the exit handlers and stdio buffers inherited from the test process.
  _exit(0);
}

}  // namespace

PtyJob::PtyJob(const std::function<int()>& body, unsigned short rows, unsigned short cols,
               Start start) {
  open_pty(rows, cols, master_, slave_, initial_);
  // Nothing buffered here is written twice by the children.
  std::fflush(nullptr);
  int to_shell[2];
  int from_shell[2];
  if (pipe(to_shell) != 0 || pipe(from_shell) != 0) throw std::runtime_error("pipe failed");
  shell_ = fork();
  if (shell_ < 0) throw std::runtime_error("fork failed");
  if (shell_ == 0) {
    // If the shell kept the write end of its own command pipe, it would never see that pipe close.
    close(master_);
    close(to_shell[1]);
    close(from_shell[0]);
    run_shell(slave_, to_shell[0], from_shell[1], body, start == Start::kForeground);
  }
  close(to_shell[0]);
  close(from_shell[1]);
  commands_ = to_shell[1];
  reports_ = from_shell[0];
  std::string report;
  // '\0' sends nothing and just waits for the first report.
  if (!ask('\0', report, 5s) || report[0] != 'P')
    throw std::runtime_error("the shell did not start");
  std::memcpy(&job_, report.data() + 1, sizeof job_);
}

PtyJob::~PtyJob() {
  // Kills the job's whole group unless its end has been reported. It has to go separately, since
  // killing the shell does not by itself end the job.
  if (job_ > 0 && status_ == -1) kill(-job_, SIGKILL);
  if (shell_ > 0) {
    kill(shell_, SIGKILL);
    waitpid(shell_, nullptr, 0);
  }
  for (const int fd : {master_, slave_, commands_, reports_}) {
    if (fd >= 0) close(fd);
  }
}

std::function<int()> PtyJob::exec(const std::vector<std::string>& argv,
                                  const std::vector<std::string>& env) {
  // Captures copies, so the body may outlive the caller's vectors. It returns, with 127, only when
  // execve fails; argv[0] must be a path, as PATH is not searched.
  return [argv, env] {
    std::vector<std::string> args = argv;
    std::vector<std::string> envs = env;
    std::vector<char*> arg_pointers;
    std::vector<char*> env_pointers;
    arg_pointers.reserve(args.size() + 1);
    env_pointers.reserve(envs.size() + 1);
    for (auto& a : args) arg_pointers.push_back(a.data());
    for (auto& e : envs) env_pointers.push_back(e.data());
    arg_pointers.push_back(nullptr);
    env_pointers.push_back(nullptr);
    execve(arg_pointers[0], arg_pointers.data(), env_pointers.data());
    return 127;
  };
}

bool PtyJob::ask(char command, std::string& report, std::chrono::milliseconds timeout) {
  if (command != '\0' && write(commands_, &command, 1) != 1) return false;
  report.clear();
  const auto deadline = Clock::now() + timeout;
  constexpr std::size_t kReportSize = 1 + sizeof(int);
  while (report.size() < kReportSize) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    // What the job writes meanwhile is read, so that it never blocks on a
    // full terminal.
    pollfd fds[2] = {{reports_, POLLIN, 0}, {master_, POLLIN, 0}};
    // A timeout or an interrupted poll goes back to the deadline check above.
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    if ((fds[1].revents & POLLIN) != 0) {
      char out[4096];
      const ssize_t n = read(master_, out, sizeof out);
      if (n > 0) output_.append(out, static_cast<std::size_t>(n));
    }
    // POLLHUP counts too: the read then returns 0 and a vanished shell gives false at once instead
    // of a timeout.
    if ((fds[0].revents & (POLLIN | POLLHUP)) == 0) continue;
    char buffer[kReportSize];
    const ssize_t n = read(reports_, buffer, kReportSize - report.size());
    if (n <= 0) return false;
    report.append(buffer, static_cast<std::size_t>(n));
  }
  if (report[0] == 'E') std::memcpy(&status_, report.data() + 1, sizeof status_);
  return true;
}

void PtyJob::type(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("writing to the terminal failed");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Passing the output's size before an action as from keeps earlier text from matching: with from
// 10, a needle found at 8 does not count.
bool PtyJob::wait_for(std::string_view needle, std::size_t from,
                      std::chrono::milliseconds timeout) {
  return wait_until(
      [&](std::string_view out) {
        return out.size() >= from && out.find(needle, from) != std::string_view::npos;
      },
      timeout);
}

bool PtyJob::wait_until(const std::function<bool(std::string_view)>& done,
                        std::chrono::milliseconds timeout) {
  return read_until(master_, output_, done, timeout);
}

termios PtyJob::settings() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

void PtyJob::set_settings(const termios& settings) const { tcsetattr(slave_, TCSANOW, &settings); }

bool PtyJob::wait_for_settings(const std::function<bool(const termios&)>& pred,
                               std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  // Settings changes send no notice, so they are polled; pred is tried at least once, even with a
  // zero timeout.
  while (!pred(settings())) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Also false when the job ended instead of stopping; its status is then kept for wait.
bool PtyJob::wait_stopped(std::chrono::milliseconds timeout) {
  std::string report;
  return ask('w', report, timeout) && report[0] == 'S';
}

bool PtyJob::stopped_now() const {
  std::FILE* file = std::fopen(("/proc/" + std::to_string(job_) + "/stat").c_str(), "r");
  if (file == nullptr) return false;
  std::array<char, 512> stat{};
  const std::size_t n = std::fread(stat.data(), 1, stat.size() - 1, file);
  std::fclose(file);
  // pid (name) STATE ...: the name may hold anything, so the state is found
  // after the last ')'.
  const std::string_view line(stat.data(), n);
  // For 7 (a) S) T the last ')' leads to the state T, where the first would give S. 't' is a stop
  // under a tracer.
  const std::size_t close = line.rfind(')');
  return close != std::string_view::npos && close + 2 < line.size() &&
         (line[close + 2] == 'T' || line[close + 2] == 't');
}

void PtyJob::foreground() {
  std::string report;
  ask('f', report, 5s);
}

void PtyJob::background() {
  std::string report;
  ask('b', report, 5s);
}

// Once known, the status is returned without asking again. 'x' holds the shell in waitpid until
// the job ends, so a stopped job has to be continued before this call.
int PtyJob::wait(std::chrono::milliseconds timeout) {
  if (status_ != -1) return status_;
  std::string report;
  if (!ask('x', report, timeout) || report[0] != 'E') return -1;
  return status_;
}

}  // namespace crt16::testing
