// The terminal that the key is read from, known by its device. /dev/tty
// (and on Linux /dev/console and /dev/tty0) is one node that stands for
// another terminal in each process: a lock on it would be shared by every
// terminal of the machine, of every user. Behind such a node the tool finds
// the terminal's own node and opens that; where it cannot, there are no
// turns, and the report shows through standard input's own name.
#include "terminal_device_posix.h"

#include "platform.h"

#if !defined(POSIX_PLATFORM)
#error "this file is the POSIX code"
#endif

#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/sysmacros.h>

// The nodes by their device numbers, so that a symbolic link to one counts
// too: /dev/tty (5,0), /dev/console (5,1) and /dev/tty0 (4,0).
static bool stands_for_another_terminal(dev_t device) {
  const unsigned int number = major(device);
  const unsigned int instance = minor(device);
  return (number == 5 && instance <= 1) || (number == 4 && instance == 0);
}

// The device number of the terminal that the descriptor reaches, which the
// kernel gives in its own 32-bit encoding.
static bool device_behind(int descriptor, dev_t &device) {
#if defined(TIOCGDEV)
  unsigned int encoded = 0;
  if (ioctl(descriptor, TIOCGDEV, &encoded) != 0)
    return false;
  device = makedev((encoded >> 8) & 0xFFFU,
                   (encoded & 0xFFU) | ((encoded >> 12) & 0xFFF00U));
  return true;
#else
  (void)descriptor;
  (void)device;
  return false;
#endif
}
#else
// Elsewhere /dev/tty is told by its number too, but no call tells the
// terminal behind it: there are no turns through it.
static bool stands_for_another_terminal(dev_t device) {
  struct stat tty;
  return stat("/dev/tty", &tty) == 0 && tty.st_rdev == device;
}

static bool device_behind(int /*descriptor*/, dev_t & /*device*/) {
  return false;
}
#endif

// The first node of the device in the folder, as ttyname looks for one; a
// symbolic link (/dev/stdin, /dev/fd) is no node of its own.
static bool find_node(const char *folder, dev_t device, char *path,
                      std::size_t room) {
  DIR *entries = opendir(folder);
  if (entries == nullptr)
    return false;
  bool found = false;
  for (const dirent *entry = readdir(entries); entry != nullptr && !found;
       entry = readdir(entries)) {
    struct stat node;
    found = fstatat(dirfd(entries), entry->d_name, &node,
                    AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISCHR(node.st_mode) && node.st_rdev == device &&
            std::snprintf(path, room, "%s/%s", folder, entry->d_name) > 0;
  }
  (void)closedir(entries);
  return found;
}

// The terminal's own node, open for writing, checked to be that terminal:
// its device is the one asked for, and it is the tool's controlling
// terminal, as standard input is (a container's /dev/pts may be another
// instance that uses the same numbers): only of that one does a terminal
// tell the foreground process group. -1 when it cannot be found or opened
// (a pseudo-terminal is its login user's, of mode 0620).
static int open_own_node(dev_t device) {
  char path[320];
  if (!find_node("/dev/pts", device, path, sizeof path) &&
      !find_node("/dev", device, path, sizeof path))
    return -1;
  const int node = open(path, O_WRONLY | O_NOCTTY);
  if (node < 0)
    return -1;
  struct stat opened;
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  if (fstat(node, &opened) != 0 || !S_ISCHR(opened.st_mode) ||
      opened.st_rdev != device || foreground == -1 ||
      tcgetpgrp(node) != foreground) {
    (void)close(node);
    return -1;
  }
  return node;
}

// Standard input when it is open for writing, or else its name, opened
// without making it the controlling terminal.
static terminal_display through_standard_input(bool own_node) {
  const int flags = fcntl(STDIN_FILENO, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY)
    return {STDIN_FILENO, false, own_node};
  const char *name = ttyname(STDIN_FILENO);
  const int opened = name != nullptr ? open(name, O_WRONLY | O_NOCTTY) : -1;
  return {opened, opened >= 0, own_node && opened >= 0};
}

// Standard input that cannot be looked at may be any node: no turns.
terminal_display open_terminal_display() {
  struct stat input;
  if (fstat(STDIN_FILENO, &input) != 0)
    return through_standard_input(false);
  if (!stands_for_another_terminal(input.st_rdev))
    return through_standard_input(true);
  dev_t own = 0;
  const int node = device_behind(STDIN_FILENO, own) ? open_own_node(own) : -1;
  // Without the system's headers TIOCGDEV is unknown, and so is a node.
  // cppcheck-suppress knownConditionTrueFalse
  if (node >= 0)
    return {node, true, true};
  return through_standard_input(false);
}

void close_terminal_display(terminal_display &display) {
  if (display.opened)
    (void)close(display.descriptor);
  display = {-1, false, false};
}

// Whether the descriptor is the process's controlling terminal, by any
// name (its own path, or /dev/tty): only of that one does the terminal tell
// the foreground process group.
static bool is_controlling_terminal(int fd) { return tcgetpgrp(fd) != -1; }

// The same device, or both the controlling terminal, one of them perhaps by
// the name /dev/tty (`xargs -o` gives that as standard input). A stream
// that cannot be looked at is taken for another, so that the report shows.
bool is_the_waiting_terminal(int descriptor) {
  struct stat stream;
  struct stat terminal;
  if (fstat(descriptor, &stream) != 0 || !S_ISCHR(stream.st_mode) ||
      fstat(STDIN_FILENO, &terminal) != 0)
    return false;
  return stream.st_rdev == terminal.st_rdev ||
         (is_controlling_terminal(descriptor) &&
          is_controlling_terminal(STDIN_FILENO));
}
