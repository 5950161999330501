// Small helpers shared by the graphics tests.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <compare>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "displays/core/screen.h"

namespace crt16::testing {

// The 16 colours the screen must show, written out from their definition.
inline constexpr Palette kStandardPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// A fresh directory, removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/crt16-graphics-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::string operator/(const std::string& name) const {
    return (path_ / name).string();
  }

 private:
  std::filesystem::path path_;
};

inline std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Sets an environment variable for the life of the object, then puts back
// what was there.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str()); old != nullptr) old_ = old;
    if (value == nullptr) {
      unsetenv(name_.c_str());
    } else {
      setenv(name_.c_str(), value, 1);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Works in another directory for the life of the object.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;
  ~ScopedCwd() {
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
  }

 private:
  std::filesystem::path old_;
};

// What a child process of run_in_child did.
struct ChildRun {
  int status = -1;     // its wait status; -1 when it had not ended in time
  std::string report;  // what body returned
  std::string err;     // what it wrote on standard error
};

// How the child ends once body has returned: with _exit, or with std::exit,
// which runs the exit handlers.
enum class ChildEnd { kQuick, kExit };

// Runs body in a child process of this one, with its standard error
// captured, and waits for it at most timeout; a child still running then is
// killed.  For what may hang, and for what changes the process for good.
inline ChildRun run_in_child(const std::function<std::string()>& body,
                             ChildEnd end = ChildEnd::kQuick,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  int report_pipe[2];
  int err_pipe[2];
  if (pipe(report_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(err_pipe[1], 2);
    close(err_pipe[0]);
    close(err_pipe[1]);
    close(report_pipe[0]);
    const std::string report = body();
    for (std::size_t at = 0; at < report.size();) {
      const ssize_t n = write(report_pipe[1], report.data() + at, report.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    close(report_pipe[1]);
    if (end == ChildEnd::kExit) std::exit(0);
    _exit(0);
  }
  close(report_pipe[1]);
  close(err_pipe[1]);
  ChildRun run;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd fds[2] = {{report_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  for (int open = 2; open > 0;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? run.report : run.err).append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      run.status = status;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return run;
}

// The names in dir, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Point {
  int x = 0;
  int y = 0;
  // clang-tidy reads the defaulted comparison's own 0 as a null pointer.
  friend auto operator<=>(const Point&, const Point&) = default;  // NOLINT(modernize-use-nullptr)
};

// A record of text that a test fills in, as the graphics layer keeps it.
class RecordedText final : public TextRecord {
 public:
  [[nodiscard]] std::vector<TextRun> runs() const override { return runs_; }
  std::vector<TextRun> runs_;
};

// A glyph that reads as one: a box with a bar.
inline constexpr Glyph kBoxGlyph = {0x7e, 0x42, 0x42, 0x7e, 0x42, 0x42, 0x7e, 0x00};

// A screen of one colour that a test draws on, and the record of its text.
struct DrawnScreen {
  explicit DrawnScreen(std::uint8_t background = 1) : pixels(kScreenPixels, background) {}
  std::vector<std::uint8_t> pixels;
  RecordedText text;

  void set(int x, int y, std::uint8_t c) {
    pixels[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)] = c;
  }
  // Text as outtextxy draws it (the glyph's set pixels, for every
  // character) and as the record keeps it.
  void write(int x, int y, const std::string& chars, std::uint8_t colour,
             const Glyph& glyph = kBoxGlyph) {
    for (std::size_t i = 0; i < chars.size(); ++i)
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
          if ((glyph[static_cast<std::size_t>(r)] & (0x80 >> c)) != 0)
            set(x + 8 * static_cast<int>(i) + c, y + r, colour);
    text.runs_.push_back({x, y, colour, chars, std::vector<Glyph>(chars.size(), glyph)});
  }
  [[nodiscard]] Screen screen() const { return {pixels.data(), &kStandardPalette, &text}; }
};

}  // namespace crt16::testing
