// The platform code for POSIX systems.
#include "platform.h"

#if defined(POSIX_PLATFORM)

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>

#if __has_include(<stdio_ext.h>)
#include <stdio_ext.h>
#endif

bool is_readable_kind(std::FILE *input) {
  struct stat status;
  return fstat(fileno(input), &status) == 0 && !S_ISDIR(status.st_mode);
}

// Only a regular file is emptied, and only a regular file can be the input:
// a FIFO, a terminal or /dev/stdout may stand for both ends and still work.
std::FILE *open_output(std::FILE *input, const char * /*input_path*/,
                       const char *output_path, bool &names_input) {
  names_input = false;
  // A file-size limit is a failed write, reported as a full disk is, rather
  // than a signal that ends the tool without a word.
  (void)std::signal(SIGXFSZ, SIG_IGN);
  struct stat input_status;
  if (fstat(fileno(input), &input_status) != 0)
    return nullptr;
  const int output = open(output_path, O_WRONLY | O_CREAT | O_NOCTTY, 0666);
  if (output < 0)
    return nullptr;
  struct stat output_status;
  bool usable = fstat(output, &output_status) == 0;
  if (usable && S_ISREG(output_status.st_mode)) {
    names_input = output_status.st_dev == input_status.st_dev &&
                  output_status.st_ino == input_status.st_ino;
    usable = !names_input && ftruncate(output, 0) == 0;
  }
  std::FILE *stream = usable ? fdopen(output, "wb") : nullptr;
  if (stream == nullptr)
    (void)close(output);
  return stream;
}

void drop_unwritten_output(std::FILE *output) {
#if __has_include(<stdio_ext.h>)
  __fpurge(output);
#else
  (void)fpurge(output);
#endif
}

// One key ends the wait: no Enter, no echo, and Ctrl-C is a key like any
// other rather than a signal. The terminal gets its settings back.
static void wait_for_key() {
  const int terminal = fileno(stdin);
  struct termios saved;
  if (isatty(terminal) != 0 && tcgetattr(terminal, &saved) == 0) {
    struct termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(terminal, TCSANOW, &raw) == 0) {
      unsigned char key = 0;
      while (read(terminal, &key, 1) < 0 && errno == EINTR) {
      }
      (void)tcsetattr(terminal, TCSANOW, &saved);
      return;
    }
  }
  (void)std::getchar();
}

void show_and_wait(const char *format, const char *path) {
  (void)std::printf(format, path);
  (void)std::fflush(stdout);
  wait_for_key();
}

#endif
