/* peak PROGRAM ARGS...: runs a program and prints its peak resident memory
 * in KiB on standard error.  Linux carries the memory high-water mark of a
 * process across exec, so the launcher must itself be tiny: a measurement
 * from a large parent (a Python script) would report the parent's size. */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const pid_t child = vfork();
  if (child == 0) {
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return 2;
  fprintf(stderr, "peak-kib %ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
