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
static volatile std::sig_atomic_t waiting = 0;

// What the terminal was set to when the run first found the turn taken:
// the one-key mode of the run that held it, or the settings that it found,
// should it not have put its own in yet.
static struct termios when_first_refused;
static bool refused_before = false;

bool holding_terminal() { return holding != 0; }

bool waiting_for_turn() { return waiting != 0; }

static bool in_foreground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

bool in_background() {
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground != -1 && foreground != getpgrp();
}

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

// ISIG stays: the signal keys are the user's way out of a loop of runs.
static termios one_key_mode(const termios &found) {
  termios one_key = found;
  one_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  one_key.c_iflag &= ~static_cast<tcflag_t>(IXON);
  one_key.c_cc[VMIN] = 1;
  one_key.c_cc[VTIME] = 0;
  return one_key;
}

// A live run gives back what it found before it gives up the turn: the
// holder's one-key mode, still in place at this run's turn, was left by a
// run that was killed holding it.
static bool left_by_a_killed_run(const termios &now) {
  return refused_before &&
         (same_settings(now, when_first_refused) ||
          same_settings(now, one_key_mode(when_first_refused)));
}

// Line mode with echo and flow control, the rest as found.
static termios with_line_mode(const termios &now) {
  termios line = now;
  line.c_lflag |= ICANON | ECHO | IEXTEN;
  line.c_iflag |= IXON;
  return line;
}

// A run whose job is not in the foreground neither takes the terminal nor
// waits for it; given back, the settings stay where the terminal is no
// longer anyone's controlling terminal (its session's leader has gone), as
// only the shell's would be overwritten in the background.
static void let_terminal_go() {
  give_terminal_back();
  waiting = 0;
}

// The settings are read once the turn is this run's: read before, they
// could be those of the run that held it then.
void take_terminal(taking how) {
  termios now;
  if (!in_foreground() || tcgetattr(STDIN_FILENO, &now) != 0) {
    let_terminal_go();
    return;
  }
  if (holding != 0 && same_settings(now, key_settings))
    return;
  if (!take_turn()) {
    holding = 0;
    waiting = 1;
    if (!refused_before) {
      when_first_refused = now;
      refused_before = true;
    }
    return;
  }
  if (tcgetattr(STDIN_FILENO, &now) != 0) {
    let_terminal_go();
    return;
  }
  waiting = 0;
  found_settings = how == taking::at_turn && left_by_a_killed_run(now)
                       ? with_line_mode(now)
                       : now;
  if (how != taking::at_turn)
    (void)tcflush(STDIN_FILENO, TCIFLUSH);
  // What the terminal made of them is what "still in place" compares with.
  const bool taken = put_settings(one_key_mode(found_settings)) &&
                     tcgetattr(STDIN_FILENO, &key_settings) == 0;
  holding = taken ? 1 : 0;
  if (!taken)
    give_turn_up();
}

void give_terminal_back() {
  if (holding != 0 && !in_background())
    (void)put_settings(found_settings);
  holding = 0;
  give_turn_up();
}
