// Windows' side of base/exit_status.h.  Its C runtime has no on_exit(3)
// that would let an exit handler see the status the process is ending
// with, so the last exit handler of all, registered before main, ends a run
// marked failed with status 1 whatever that status was.  The runs this
// changes are those that would have ended with 0 (main's return after a
// lost picture or lost text at the end); a program that lost its output and
// then asked for another status than 0 or 1 gets 1 here, where Linux keeps
// its status.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "base/exit_status.h"

namespace crt16 {

namespace {

std::atomic<bool> run_failed{false};

void end_of_process() {
  if (!run_failed.load()) return;
  (void)std::fflush(nullptr);
  _exit(1);
}

// Registered before main, ahead of the program's and the layers' own exit
// handlers, so it runs after them.
[[gnu::constructor(101)]] void register_end_of_process() { (void)std::atexit(end_of_process); }

}  // namespace

void fail_at_exit() noexcept { run_failed.store(true); }

}  // namespace crt16
