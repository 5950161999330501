#include "console/restore.h"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/io.h"
#include "console/terminal_mode.h"

namespace crt16 {
namespace {

enum class Kind : unsigned char { kTermios, kBytes, kWake };

constexpr std::size_t kLongestBytes = 63;

// A fixed table rather than a container: the signal handlers walk it, so it
// must never move or allocate.
struct Entry {
  std::atomic<bool> used{false};     // the slot is taken
  std::atomic<bool> pending{false};  // the undo has not run for good
  std::atomic<bool> applied{false};  // the change is in force (a stop takes it away)
  Kind kind = Kind::kTermios;
  int fd = -1;
  bool has_redo = false;
  termios saved{};
  termios changed{};
  std::array<char, kLongestBytes + 1> undo_bytes{};
  std::array<char, kLongestBytes + 1> redo_bytes{};
  std::size_t undo_length = 0;
  std::size_t redo_length = 0;
  unsigned long order = 0;  // registration order: undo newest first, redo oldest first
};

constexpr std::size_t kEntries = 16;
std::array<Entry, kEntries> entries;
std::mutex registry_mutex;
unsigned long next_order = 0;

// The signals whose default action ends the process, but SIGPIPE (see
// restore.h).  SIGKILL cannot be caught; the real-time signals are added
// when the handlers are installed, as their numbers are known only then.
constexpr std::array kEndingSignals = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The pending entries in registration order, oldest first.  Allocates
// nothing, for the signal handlers.
struct Ordered {
  std::array<Entry*, kEntries> at{};
  std::size_t count = 0;
};

Ordered pending_entries() noexcept {
  Ordered list;
  for (Entry& entry : entries) {
    if (!entry.pending.load()) continue;
    std::size_t i = list.count++;
    while (i > 0 && list.at[i - 1]->order > entry.order) {
      list.at[i] = list.at[i - 1];
      --i;
    }
    list.at[i] = &entry;
  }
  return list;
}

// Sets fd's terminal.  SIGTTOU is held for the call: a process that was
// put in the background after it changed the terminal (stopped by SIGSTOP,
// then bg) gives the change back without being stopped for it.  Redos are
// made only in the foreground (redo).
void set_termios(int fd, const termios& settings) noexcept {
  sigset_t hold{};
  sigset_t before{};
  sigemptyset(&hold);
  sigaddset(&hold, SIGTTOU);
  (void)pthread_sigmask(SIG_BLOCK, &hold, &before);
  while (tcsetattr(fd, TCSANOW, &settings) != 0 && errno == EINTR) {
  }
  (void)pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// Takes the change away, if it is in force.
void undo(Entry& entry) noexcept {
  if (!entry.applied.exchange(false)) return;
  if (entry.kind == Kind::kTermios) {
    set_termios(entry.fd, entry.saved);
  } else if (entry.kind == Kind::kBytes) {
    (void)write_all(entry.fd, {entry.undo_bytes.data(), entry.undo_length});
  }
}

// Makes the change again after a stop, if it has a redo.  Also when the
// change was never undone here (SIGSTOP cannot be caught): a shell may have
// put back its own settings while the process was stopped.
void redo(Entry& entry) noexcept {
  if (entry.kind == Kind::kWake) {
    // A full pipe already holds a wake-up, so a failed write loses nothing.
    (void)!write(entry.fd, "c", 1);
    return;
  }
  if (!entry.has_redo || !in_foreground(entry.fd)) return;
  if (entry.kind == Kind::kTermios) {
    set_termios(entry.fd, entry.changed);
  } else {
    (void)write_all(entry.fd, {entry.redo_bytes.data(), entry.redo_length});
  }
  entry.applied.store(true);
}

void undo_all_for_a_stop() noexcept {
  const Ordered list = pending_entries();
  for (std::size_t i = list.count; i > 0; --i) undo(*list.at[i - 1]);
}

void redo_all() noexcept {
  const Ordered list = pending_entries();
  for (std::size_t i = 0; i < list.count; ++i) redo(*list.at[i]);
}

// The action of handler: nothing else interrupts an undo or a redo.
struct sigaction action_of(void (*handler)(int)) noexcept {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  return action;
}

void set_action(int signal_number, void (*handler)(int)) noexcept {
  const struct sigaction action = action_of(handler);
  (void)sigaction(signal_number, &action, nullptr);
}

std::atomic<void (*)() noexcept> flush_on_ending{nullptr};

// A handler is set together with reading the action it replaces, in one
// call, and the old action put back where it was not the default one.  A
// signal that comes in between is held over (deferred) and raised again
// once the right action is in place, so that a signal the process ignores
// is never handled here.
constexpr int kSignals = NSIG;
std::array<std::atomic<bool>, kSignals> installing{};
std::array<std::atomic<bool>, kSignals> deferred{};

// True when the signal came while its handler was being set: it is raised
// again once that is done.
bool defer(int signal_number) {
  if (signal_number <= 0 || signal_number >= kSignals) return false;
  const auto at = static_cast<std::size_t>(signal_number);
  if (!installing[at].load()) return false;
  deferred[at].store(true);
  return true;
}

void on_ending_signal(int signal_number) {
  if (defer(signal_number)) return;
  const int saved_errno = errno;
  if (auto* const flush = flush_on_ending.load(); flush != nullptr) flush();
  run_restores();
  // With the default action back, the signal raised here is held while this
  // handler runs and ends the process as soon as it returns, before a
  // faulting instruction could run again.
  set_action(signal_number, SIG_DFL);
  (void)raise(signal_number);
  errno = saved_errno;
}

// Whether SIGCONT is handled here; if not, the stop handler redoes itself
// once the process runs again.
std::atomic<bool> continue_handled{false};

void on_continue(int signal_number) {
  if (defer(signal_number)) return;
  const int saved_errno = errno;
  redo_all();
  errno = saved_errno;
}

void on_stop(int signal_number) {
  if (defer(signal_number)) return;
  const int saved_errno = errno;
  undo_all_for_a_stop();
  // Stop by the default action: SIGTSTP is held while this handler runs, so
  // it is let through for the raise.  The process stops inside raise and
  // goes on here once continued, then handles the next stop the same way.
  set_action(signal_number, SIG_DFL);
  sigset_t stop{};
  sigemptyset(&stop);
  sigaddset(&stop, signal_number);
  (void)pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  (void)raise(signal_number);
  (void)pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  set_action(signal_number, on_stop);
  // The SIGCONT that continued the process is held until this handler
  // returns, and its handler redoes then.  With none pending the process
  // never stopped (the kernel drops a stop for a process group with no
  // parent in the session to continue it) and is redone here.
  sigset_t held{};
  const bool continue_held = sigpending(&held) == 0 && sigismember(&held, SIGCONT) == 1;
  if (!continue_handled.load() || !continue_held) redo_all();
  errno = saved_errno;
}

void run_restores_at_exit() { run_restores(); }

// Sets handler for signal_number unless the process ignores the signal or
// handles it already.  True when it did.  One call where the action was the
// default one, as it is for every signal a program starts with but those
// its parent had it ignore.
bool install_where_default(int signal_number, void (*handler)(int)) {
  if (signal_number <= 0 || signal_number >= kSignals) return false;
  const auto at = static_cast<std::size_t>(signal_number);
  installing[at].store(true);
  const struct sigaction ours = action_of(handler);
  struct sigaction previous {};
  const bool set = sigaction(signal_number, &ours, &previous) == 0;
  const bool was_default =
      set && (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_DFL;
  if (set && !was_default) (void)sigaction(signal_number, &previous, nullptr);
  installing[at].store(false);
  if (deferred[at].exchange(false)) (void)raise(signal_number);
  return was_default;
}

void install_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    (void)std::atexit(run_restores_at_exit);
    for (const int signal_number : kEndingSignals)
      (void)install_where_default(signal_number, on_ending_signal);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
      (void)install_where_default(signal_number, on_ending_signal);
    continue_handled.store(install_where_default(SIGCONT, on_continue));
    (void)install_where_default(SIGTSTP, on_stop);
  });
}

// Fills a free slot with what fill sets and makes it live; -1 when the
// table is full.
template <typename Fill>
RestoreId push(Kind kind, int fd, Fill fill) {
  install_once();
  const std::lock_guard lock(registry_mutex);
  for (std::size_t id = 0; id < kEntries; ++id) {
    Entry& entry = entries[id];
    if (entry.used.load()) continue;
    entry.kind = kind;
    entry.fd = fd;
    entry.has_redo = false;
    entry.undo_length = 0;
    entry.redo_length = 0;
    fill(entry);
    entry.order = ++next_order;
    entry.used.store(true);
    entry.applied.store(kind != Kind::kWake);
    entry.pending.store(true);
    return static_cast<RestoreId>(id);
  }
  return -1;
}

}  // namespace

RestoreId push_restore_termios(int fd, const termios& saved, const termios& changed) {
  return push(Kind::kTermios, fd, [&](Entry& entry) {
    entry.saved = saved;
    entry.changed = changed;
    entry.has_redo = true;
  });
}

RestoreId push_restore_termios(int fd, const termios& saved) {
  return push(Kind::kTermios, fd, [&](Entry& entry) { entry.saved = saved; });
}

RestoreId push_restore_bytes(int fd, std::string_view undo, std::string_view redo) {
  if (undo.size() > kLongestBytes || redo.size() > kLongestBytes) return -1;
  return push(Kind::kBytes, fd, [&](Entry& entry) {
    // An empty view may hold no pointer, which memcpy must not be given.
    if (!undo.empty()) std::memcpy(entry.undo_bytes.data(), undo.data(), undo.size());
    entry.undo_length = undo.size();
    if (!redo.empty()) std::memcpy(entry.redo_bytes.data(), redo.data(), redo.size());
    entry.redo_length = redo.size();
    entry.has_redo = !redo.empty();
  });
}

RestoreId push_continue_wake(int fd) {
  return push(Kind::kWake, fd, [](Entry&) {});
}

namespace {

void end_restore(RestoreId id, bool run) {
  if (id < 0 || static_cast<std::size_t>(id) >= kEntries) return;
  Entry& entry = entries[static_cast<std::size_t>(id)];
  if (entry.pending.exchange(false) && run) undo(entry);
  const std::lock_guard lock(registry_mutex);
  entry.used.store(false);
}

}  // namespace

void pop_restore(RestoreId id) { end_restore(id, true); }

void forget_restore(RestoreId id) { end_restore(id, false); }

void set_flush_on_ending_signal(void (*flush)() noexcept) {
  install_once();
  flush_on_ending.store(flush);
}

void run_restores() noexcept {
  const Ordered list = pending_entries();
  for (std::size_t i = list.count; i > 0; --i) {
    Entry& entry = *list.at[i - 1];
    if (entry.pending.exchange(false)) undo(entry);
  }
}

}  // namespace crt16
