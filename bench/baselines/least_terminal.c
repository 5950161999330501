/* The least a program can do to show a picture on a terminal and wait:
 * take the terminal's input out of line mode, write the picture's bytes
 * (read from FILE, as the terminal display would write them) in one write,
 * wait for a key, and put the terminal back.
 *
 *   least_terminal [--ask] FILE
 *
 * With --ask, the least a program can do that asks the terminal what it
 * draws: the bytes up to the end of the first device-attributes query in
 * them (ESC [ c) in one write, then the terminal's answer read (ESC [ ? up
 * to its final c), then the rest of the bytes in one write.  A key typed
 * before the answer came is the key it waits for. */
#define _GNU_SOURCE /* memmem */
#include <fcntl.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

static char bytes[8 << 20];

/* Reads standard input up to the end of the answer to the device-attributes
 * query.  1 when it came, with *typed set when a key came before it. */
static int read_answer(int* typed) {
  char in[256];
  size_t have = 0;
  for (;;) {
    const ssize_t n = read(0, in + have, sizeof in - have);
    if (n <= 0) return 0;
    have += (size_t)n;
    const char* start = memmem(in, have, "\x1b[?", 3);
    if (start != NULL && memchr(start, 'c', have - (size_t)(start - in)) != NULL) {
      *typed = start > in;
      return 1;
    }
    if (have == sizeof in) return 0;
  }
}

int main(int argc, char** argv) {
  const int ask = argc == 3 && strcmp(argv[1], "--ask") == 0;
  if (argc != 2 + ask) return 2;
  const int file = open(argv[1 + ask], O_RDONLY);
  if (file < 0) return 2;
  const ssize_t length = read(file, bytes, sizeof bytes);
  close(file);
  if (length < 0) return 2;
  size_t first = 0; /* the bytes written before the answer */
  if (ask) {
    const char* query = memmem(bytes, (size_t)length, "\x1b[c", 3);
    if (query == NULL) return 2;
    first = (size_t)(query - bytes) + 3;
  }
  struct termios saved;
  if (tcgetattr(0, &saved) != 0) return 2;
  struct termios raw = saved;
  raw.c_lflag &= (tcflag_t) ~(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(0, TCSANOW, &raw);
  int written = 1;
  int typed = 0;
  if (ask) {
    written = write(1, bytes, first) == (ssize_t)first && read_answer(&typed);
  }
  const size_t rest = (size_t)length - first;
  written = written && write(1, bytes + first, rest) == (ssize_t)rest;
  char key;
  const int read_key = typed || read(0, &key, 1) == 1;
  tcsetattr(0, TCSANOW, &saved);
  return written && read_key ? 0 : 1;
}
