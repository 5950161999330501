#include "console/restore.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/io.h"

namespace crt16 {
namespace {

enum class Kind : unsigned char { kTermios, kBytes };

// A fixed table rather than a container: the signal handler walks it, so it
// must never move or allocate.
struct Entry {
  std::atomic<bool> pending{false};
  std::atomic<bool> used{false};
  Kind kind = Kind::kTermios;
  int fd = -1;
  termios saved{};
  std::array<char, 64> bytes{};
  std::size_t length = 0;
  unsigned long order = 0;  // registration order, for newest-first undo
};

constexpr int kEntries = 16;
std::array<Entry, kEntries> entries;
std::mutex registry_mutex;
unsigned long next_order = 0;

// Signals that end the process by default.  Their handler undoes the terminal
// changes and lets the signal end the process as it would have.
constexpr std::array kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                       SIGBUS, SIGFPE,  SIGILL, SIGABRT};

void undo(Entry& entry) noexcept {
  if (!entry.pending.exchange(false)) return;
  if (entry.kind == Kind::kTermios) {
    while (tcsetattr(entry.fd, TCSANOW, &entry.saved) != 0 && errno == EINTR) {
    }
    return;
  }
  (void)write_all(entry.fd, {entry.bytes.data(), entry.length});
}

void on_ending_signal(int signal_number) {
  const int saved_errno = errno;
  run_restores();
  // SA_RESETHAND has put back the default action: raising the signal again
  // ends the process by it once this handler returns.  A crash signal needs
  // no raise, the faulting instruction runs again.
  if (signal_number != SIGSEGV && signal_number != SIGBUS && signal_number != SIGFPE &&
      signal_number != SIGILL) {
    (void)raise(signal_number);
  }
  errno = saved_errno;
}

void run_restores_at_exit() { run_restores(); }

// Installs the handlers once, leaving alone any signal the process was told to
// ignore or already handles (nohup, a parent's choice).
void install_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    (void)std::atexit(run_restores_at_exit);
    for (const int signal_number : kEndingSignals) {
      struct sigaction current {};
      if (sigaction(signal_number, nullptr, &current) != 0) continue;
      if (current.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = on_ending_signal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = static_cast<int>(SA_RESETHAND);
      sigaction(signal_number, &action, nullptr);
    }
  });
}

RestoreId push(Kind kind, int fd, const termios* saved, const char* bytes, std::size_t length) {
  install_once();
  const std::lock_guard lock(registry_mutex);
  for (int id = 0; id < kEntries; ++id) {
    Entry& entry = entries[static_cast<std::size_t>(id)];
    if (entry.used.load()) continue;
    entry.kind = kind;
    entry.fd = fd;
    if (saved != nullptr) entry.saved = *saved;
    entry.length = length;
    entry.order = ++next_order;
    if (length > 0) std::memcpy(entry.bytes.data(), bytes, length);
    entry.used.store(true);
    entry.pending.store(true);
    return id;
  }
  return -1;
}

}  // namespace

RestoreId push_restore_termios(int fd, const termios& saved) {
  return push(Kind::kTermios, fd, &saved, nullptr, 0);
}

RestoreId push_restore_bytes(int fd, const char* bytes, std::size_t length) {
  if (length >= entries[0].bytes.size()) return -1;
  return push(Kind::kBytes, fd, nullptr, bytes, length);
}

void pop_restore(RestoreId id) {
  if (id < 0 || id >= kEntries) return;
  Entry& entry = entries[static_cast<std::size_t>(id)];
  undo(entry);
  const std::lock_guard lock(registry_mutex);
  entry.used.store(false);
}

void run_restores() noexcept {
  // Newest first, by registration order; the table is small, so a scan per
  // undo costs nothing and needs no allocation inside a signal handler.
  for (;;) {
    Entry* newest = nullptr;
    for (Entry& entry : entries) {
      if (entry.pending.load() && (newest == nullptr || entry.order > newest->order))
        newest = &entry;
    }
    if (newest == nullptr) return;
    undo(*newest);
  }
}

}  // namespace crt16
