// Undo and redo for changes made to a terminal: raw mode, echo turned off,
// the alternate screen, a hidden cursor.  Each change registers its undo and,
// where it can be made again, its redo.
//
// Every way out undoes: the undos run in the reverse order of registration,
// once each, when the change is given back (pop_restore), at normal process
// end, and when a signal arrives whose default action ends the process
// (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
// SIGPROF, SIGIO, SIGPWR, SIGXCPU, SIGXFSZ, SIGSYS, SIGTRAP, SIGABRT, the
// faults SIGSEGV, SIGBUS, SIGFPE and SIGILL, SIGSTKFLT and the real-time
// signals).  After that undo the signal's default action is put back and the
// signal raised again, so the process ends by it, whether it was sent with
// kill or came from a fault.  SIGPIPE is left to whoever writes: the console
// ignores it, so that a reader gone is a failed write, on which the console
// ends the program itself, through exit and so through these undos.
//
// A stop undoes too: on SIGTSTP (kill -TSTP, or the suspend key while the
// terminal turns keys into signals) every change is undone and the process
// stops.  On SIGCONT the changes that have a redo are made again, oldest
// first, once the process group is in the foreground of the terminal (a job
// continued in the background gets them when it is brought back), and each
// registered wake descriptor gets one byte, so that a display can redraw.
// A stop that cannot be caught (SIGSTOP, SIGTTIN, SIGTTOU) undoes nothing; the
// SIGCONT that follows it still redoes what a shell changed meanwhile and
// wakes the displays.
//
// The handlers are installed with the first registration, each only where
// the signal's action is then the default one: a signal the process ignores
// or handles itself (nohup, a parent's choice, a sanitizer's fault handler)
// is left alone.  The handlers only run the registered undos and redos,
// which are async-signal-safe, and keep errno.
#pragma once

#include <termios.h>

#include <string_view>
#include <utility>

namespace crt16 {

// Identifies one registered undo; negative when none could be registered
// (at most 16 are registered at a time).
using RestoreId = int;

// Undo by putting back saved on fd; redo by setting changed again.
RestoreId push_restore_termios(int fd, const termios& saved, const termios& changed);

// The same with no redo: after a stop the settings stay as they were.
RestoreId push_restore_termios(int fd, const termios& saved);

// Undo by writing undo to fd, such as "show the cursor"; redo by writing
// redo, such as "hide the cursor" (each at most 63 bytes; an empty redo
// redoes nothing).
RestoreId push_restore_bytes(int fd, std::string_view undo, std::string_view redo = {});

// Has one byte written to fd, the write end of a non-blocking pipe that a
// waiting loop polls, each time the process continues after a stop.  Undoes
// nothing.  pop_restore ends it.
RestoreId push_continue_wake(int fd);

// Runs the undo now, unless it already ran, and forgets it.
void pop_restore(RestoreId id);

// Forgets the undo without running it: what it would undo was finished
// the ordinary way (a string it would end was written to its end).
void forget_restore(RestoreId id);

// Holds one registered undo and runs it (pop_restore) when it goes, unless
// released.
class ScopedRestore {
 public:
  ScopedRestore() = default;
  explicit ScopedRestore(RestoreId id) : id_(id) {}
  ScopedRestore(ScopedRestore&& other) noexcept : id_(std::exchange(other.id_, -1)) {}
  ScopedRestore& operator=(ScopedRestore&& other) noexcept {
    if (this != &other) {
      reset();
      id_ = std::exchange(other.id_, -1);
    }
    return *this;
  }
  ScopedRestore(const ScopedRestore&) = delete;
  ScopedRestore& operator=(const ScopedRestore&) = delete;
  ~ScopedRestore() { reset(); }

  // Whether an undo is held (registration may have failed).
  [[nodiscard]] bool held() const { return id_ >= 0; }
  // Runs the undo now and holds nothing.
  void reset() {
    if (id_ >= 0) pop_restore(std::exchange(id_, -1));
  }
  // Holds nothing, leaving the undo registered: it runs on the way out.
  void release() { id_ = -1; }

 private:
  RestoreId id_ = -1;
};

// Runs every pending undo, newest first, and forgets them.  Async-signal-safe
// and idempotent.
void run_restores() noexcept;

// Has flush called first, before the undos, when a signal that ends the
// process arrives: for text held in a buffer, so that it reaches the
// terminal as it would have at the next wait or at exit.  flush must be
// async-signal-safe.  Installs the handlers, as a registration does; one
// flush at a time, nullptr for none.
void set_flush_on_ending_signal(void (*flush)() noexcept);

}  // namespace crt16
