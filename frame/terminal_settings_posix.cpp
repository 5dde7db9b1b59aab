// The terminal's settings during the wait. One key ends the wait: no Enter,
// no echo, no flow control, and Ctrl-S, Ctrl-Q, Ctrl-V and Ctrl-O are keys
// like any other; the interrupt, quit and stop keys keep their meaning. The
// tool changes the settings only while its job is the terminal's
// foreground job, and gives back only settings that it put in: what it
// found when it last took the terminal.
#include "terminal_settings_posix.h"

#include "platform.h"
#include "terminal_turn_posix.h"

#if !defined(POSIX_PLATFORM)
#error "this file is the POSIX code"
#endif

#include <cerrno>
#include <csignal>
#include <cstddef>

#include <termios.h>
#include <unistd.h>

static struct termios found_settings;
static struct termios key_settings;
static volatile std::sig_atomic_t holding = 0;

bool holding_terminal() { return holding != 0; }

static bool in_foreground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

static bool same_settings(const termios &a, const termios &b) {
  if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag ||
      a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag)
    return false;
  for (std::size_t at = 0; at < NCCS; ++at)
    if (a.c_cc[at] != b.c_cc[at])
      return false;
  return true;
}

static bool put_settings(const termios &settings) {
  int result = 0;
  while ((result = tcsetattr(STDIN_FILENO, TCSANOW, &settings)) != 0 &&
         errno == EINTR) {
  }
  return result == 0;
}

void take_terminal() {
  termios now;
  if (!in_foreground() || tcgetattr(STDIN_FILENO, &now) != 0) {
    holding = 0;
    forget_turn_elsewhere();
    give_turn_up();
    return;
  }
  if (holding != 0 && same_settings(now, key_settings))
    return;
  if (!take_turn()) {
    holding = 0;
    return;
  }
  found_settings = now;
  termios one_key = now;
  // ISIG stays: the signal keys are the user's way out of a loop of runs.
  one_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  one_key.c_iflag &= ~static_cast<tcflag_t>(IXON);
  one_key.c_cc[VMIN] = 1;
  one_key.c_cc[VTIME] = 0;
  (void)tcflush(STDIN_FILENO, TCIFLUSH);
  // What the terminal made of them is what "still in place" compares with.
  const bool taken =
      put_settings(one_key) && tcgetattr(STDIN_FILENO, &key_settings) == 0;
  holding = taken ? 1 : 0;
  if (!taken)
    give_turn_up();
}

void give_terminal_back() {
  if (holding != 0 && in_foreground())
    (void)put_settings(found_settings);
  holding = 0;
  give_turn_up();
}
