// A program on the console layer, built as the programs are (with the
// console's start-up step), that holds still before its first getch until
// the test says so: the test can type early keys, look at the terminal, or
// end it there.
//
//   console_child WAY GO_FD [HELD]
//
// prints "started\n", reads one byte from descriptor GO_FD, then leaves by
// WAY: "return" (from main), "exit" (crt16::exit(3)), or "getch" (waits for
// a key, prints "key N\n" and returns from main).  With HELD, on a
// terminal, it then prints HELD, which the console holds, and writes "|"
// past the console, so that the test knows HELD is held, before it reads
// GO_FD.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "console/console.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  const std::string way = argv[1];
  crt16::printf("started\n");
  // On a terminal the test waits for this line before it goes on;
  // redirected, it is held until the end, as a program's text is.
  if (isatty(1) == 1) crt16::flush_output();
  if (argc == 4 && isatty(1) == 1) {
    crt16::printf("%s", argv[3]);
    if (write(1, "|", 1) != 1) return 5;
  }
  char go = 0;
  ssize_t n = 0;
  // A stop and continue interrupts the read.
  const int go_fd = static_cast<int>(std::strtol(argv[2], nullptr, 10));
  while ((n = read(go_fd, &go, 1)) < 0 && errno == EINTR) {
  }
  if (n != 1) return 4;
  if (way == "exit") crt16::exit(3);
  if (way == "getch") crt16::printf("key %i\n", crt16::getch());
  return 0;
}
