/*
 * Points the standard error descriptor itself at a memory file, so output that bypasses stdio is
 * caught too, and puts the old one back on destruction.
 */
#include "displays/window/captured_stderr.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace crt16::window {

CapturedStderr::CapturedStderr() noexcept {
  UniqueFd saved(dup(STDERR_FILENO));
  if (!saved.valid()) return;  // standard error is closed: nothing to keep off it
  UniqueFd capture(memfd_create("crt16-captured-stderr", MFD_CLOEXEC));
  if (!capture.valid()) return;
  std::fflush(stderr);
  if (dup2(capture.get(), STDERR_FILENO) < 0) return;
  // Set only once dup2 has succeeded: a valid saved_ tells the destructor that there is something
  // to restore.
  saved_ = std::move(saved);
  capture_ = std::move(capture);
}

CapturedStderr::~CapturedStderr() {
  if (!saved_.valid()) return;
  std::fflush(stderr);
  (void)dup2(saved_.get(), STDERR_FILENO);
}

std::string CapturedStderr::text(std::size_t limit) const {
  if (!capture_.valid() || limit == 0) return {};
  std::vector<char> buffer(limit);
  // pread leaves the file offset alone; descriptor 2 shares it, and moving it would misplace the
  // next write.
  const ssize_t n = pread(capture_.get(), buffer.data(), buffer.size(), 0);
  if (n <= 0) return {};
  return {buffer.data(), static_cast<std::size_t>(n)};
}

std::string CapturedStderr::first_line() const {
  std::string line = text(200);
  if (const std::size_t end = line.find('\n'); end != std::string::npos) line.resize(end);
  return line;
}

}  // namespace crt16::window
