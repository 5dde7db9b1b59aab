// The terminal that the key is read from: the descriptor where the report
// shows on it, and whether a report's stream is that terminal.
#include "terminal_device_posix.h"

#include "platform.h"

#if !defined(POSIX_PLATFORM)
#error "this file is the POSIX code"
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Standard input when it is open for writing, or else the terminal's name,
// opened without making it the controlling terminal.
terminal_display open_terminal_display() {
  const int flags = fcntl(STDIN_FILENO, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY)
    return {STDIN_FILENO, false};
  const char *name = ttyname(STDIN_FILENO);
  const int opened = name != nullptr ? open(name, O_WRONLY | O_NOCTTY) : -1;
  return {opened, opened >= 0};
}

void close_terminal_display(terminal_display &display) {
  if (display.opened)
    (void)close(display.descriptor);
  display = {-1, false};
}

// Whether the descriptor is the process's controlling terminal, by any
// name (its own path, or /dev/tty): only of that one does the terminal tell
// the foreground process group.
static bool is_controlling_terminal(int fd) { return tcgetpgrp(fd) != -1; }

// The same device, or both the controlling terminal, one of them perhaps by
// the name /dev/tty (`xargs -o` gives that as standard input). A stream
// that cannot be looked at is taken for another, so that the report shows.
bool is_the_waiting_terminal(std::FILE *report) {
  struct stat stream;
  struct stat terminal;
  if (fstat(fileno(report), &stream) != 0 || !S_ISCHR(stream.st_mode) ||
      fstat(STDIN_FILENO, &terminal) != 0)
    return false;
  return stream.st_rdev == terminal.st_rdev ||
         (is_controlling_terminal(fileno(report)) &&
          is_controlling_terminal(STDIN_FILENO));
}
