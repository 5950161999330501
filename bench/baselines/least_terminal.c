/* The least a program can do to show a picture on a terminal and wait:
 * take the terminal's input out of line mode, write the picture's bytes
 * (read from FILE, as the terminal display would write them) in one write,
 * wait for a key, and put the terminal back. */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

static char bytes[8 << 20];

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int file = open(argv[1], O_RDONLY);
  if (file < 0) return 2;
  const ssize_t length = read(file, bytes, sizeof bytes);
  close(file);
  if (length < 0) return 2;
  struct termios saved;
  if (tcgetattr(0, &saved) != 0) return 2;
  struct termios raw = saved;
  raw.c_lflag &= (tcflag_t) ~(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(0, TCSANOW, &raw);
  const int written = write(1, bytes, (size_t)length) == length;
  char key;
  const int read_key = read(0, &key, 1) == 1;
  tcsetattr(0, TCSANOW, &saved);
  return written && read_key ? 0 : 1;
}
