/* first_frame [OPTIONS] PROGRAM ARGS...: runs a program on a pseudo-terminal
 * of its own and prints, on standard error, how long after its start the
 * terminal had received the program's first complete picture:
 *     first-picture-us N
 * then types a key and waits for the program to end.  The program's
 * standard input and output are the terminal; its standard error stays this
 * one's, so `first_frame ... peak PROGRAM` reports the peak memory too.
 *
 *   --size COLSxROWS[xCELLWIDTHxCELLHEIGHT]  the terminal (default 80x24,
 *                                           cells of 0x0 pixels, unknown)
 *   --size COLSxROWS/WIDTHxHEIGHT  the same with the whole terminal's size in
 *                    pixels, as xterm gives it (its border included)
 *   --answer BYTES   typed in reply to the device-attributes query ESC [ c
 *   --capture FILE   writes to FILE what the program wrote before it went
 *                    quiet for half a second: the bytes of its first picture
 *   --expect FILE    the picture is complete once what FILE holds has come,
 *                    byte for byte (else it fails)
 *   --typed          the key is typed before the program starts, as by a
 *                    person who types ahead, instead of after the picture
 *   --exit           with --typed: the time is to the program's end, once
 *                    every byte it wrote has come (for text that differs
 *                    from run to run, such as the array programs') */
#define _GNU_SOURCE /* memmem */
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { kMost = 8 << 20, kQuietMs = 500, kTimeoutMs = 20000 };

static char received[kMost];
static char expected[kMost];

static double now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

static int usage(void) {
  fprintf(stderr,
          "usage: first_frame [--typed [--exit]] [--size CxR[xWxH]|CxR/WxH] [--answer BYTES] "
          "(--capture FILE | --expect FILE | --exit) PROGRAM ARGS...\n");
  return 2;
}

int main(int argc, char** argv) {
  struct winsize size = {24, 80, 0, 0};
  const char* answer = NULL;
  const char* capture = NULL;
  const char* expect = NULL;
  int typed = 0;
  int to_exit = 0;
  int arg = 1;
  /* The options without a value first. */
  for (; arg < argc; ++arg) {
    if (strcmp(argv[arg], "--typed") == 0) {
      typed = 1;
    } else if (strcmp(argv[arg], "--exit") == 0) {
      to_exit = 1;
    } else {
      break;
    }
  }
  for (; arg + 1 < argc && strncmp(argv[arg], "--", 2) == 0; arg += 2) {
    if (strcmp(argv[arg], "--size") == 0) {
      unsigned cols = 0, rows = 0, width = 0, height = 0;
      if (sscanf(argv[arg + 1], "%ux%u/%ux%u", &cols, &rows, &width, &height) == 4) {
        size.ws_xpixel = (unsigned short)width;
        size.ws_ypixel = (unsigned short)height;
      } else if (sscanf(argv[arg + 1], "%ux%ux%ux%u", &cols, &rows, &width, &height) >= 2) {
        size.ws_xpixel = (unsigned short)(cols * width);
        size.ws_ypixel = (unsigned short)(rows * height);
      } else {
        return usage();
      }
      size.ws_col = (unsigned short)cols;
      size.ws_row = (unsigned short)rows;
    } else if (strcmp(argv[arg], "--answer") == 0) {
      answer = argv[arg + 1];
    } else if (strcmp(argv[arg], "--capture") == 0) {
      capture = argv[arg + 1];
    } else if (strcmp(argv[arg], "--expect") == 0) {
      expect = argv[arg + 1];
    } else {
      return usage();
    }
  }
  if (to_exit && !typed) return usage();
  if (arg >= argc || (capture == NULL) + (expect == NULL) + !to_exit != 2) return usage();

  size_t want = 0;
  if (expect != NULL) {
    FILE* file = fopen(expect, "rb");
    if (file == NULL) return usage();
    want = fread(expected, 1, sizeof expected, file);
    fclose(file);
  }

  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, NULL, NULL, &size) != 0) {
    perror("first_frame: openpty");
    return 2;
  }
  /* What arrives is what was written: no output processing (a line end
   * written as CR LF would otherwise come as CR CR LF). */
  struct termios settings;
  if (tcgetattr(slave, &settings) == 0) {
    settings.c_oflag &= (tcflag_t)~OPOST;
    /* A key typed ahead is not echoed before the program starts, so both
     * sides see the same bytes. */
    if (typed) settings.c_lflag &= (tcflag_t)~ECHO;
    tcsetattr(slave, TCSANOW, &settings);
  }
  if (typed) (void)!write(master, "x", 1);
  const double start = now_us();
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    close(master);
    close(slave);
    execv(argv[arg], argv + arg);
    _exit(127);
  }
  close(slave);

  size_t have = 0;
  int answered = answer == NULL;
  double shown = -1;
  const double deadline = start + kTimeoutMs * 1e3;
  while (shown < 0) {
    struct pollfd p = {master, POLLIN, 0};
    const int ready = poll(&p, 1, capture != NULL ? kQuietMs : 1000);
    if (ready == 0 && capture != NULL) break;
    if (now_us() > deadline) break;
    if (ready <= 0) continue;
    const ssize_t n = read(master, received + have, sizeof received - have);
    if (n <= 0) {
      /* The program has ended and closed the terminal. */
      if (to_exit) shown = now_us() - start;
      break;
    }
    have += (size_t)n;
    if (!answered && memmem(received, have, "\x1b[c", 3) != NULL) {
      answered = 1;
      (void)!write(master, answer, strlen(answer));
    }
    if (expect != NULL && have >= want) {
      shown = now_us() - start;
      if (memcmp(received, expected, want) != 0) {
        fprintf(stderr, "first_frame: the picture differs from %s\n", expect);
        shown = -2;
      }
    }
  }
  if (capture != NULL) {
    FILE* file = fopen(capture, "wb");
    if (file == NULL || fwrite(received, 1, have, file) != have || fclose(file) != 0) {
      perror("first_frame: cannot write the capture");
      return 2;
    }
    shown = now_us() - start;
  }

  /* The key, then whatever the program writes on its way out. */
  if (!typed) (void)!write(master, "x", 1);
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    char rest[4096];
    if (read(master, rest, sizeof rest) <= 0) break;
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  if (shown < 0) {
    if (shown == -1) fprintf(stderr, "first_frame: no complete picture came\n");
    return 2;
  }
  fprintf(stderr, "first-picture-us %.0f\n", shown);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
