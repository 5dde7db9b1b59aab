// The wait for a key on POSIX systems. On a terminal, one key ends it: no
// Enter, no echo, no flow control, and Ctrl-C, Ctrl-Z, Ctrl-\, Ctrl-S,
// Ctrl-Q, Ctrl-V and Ctrl-O are keys like any other. What was typed before
// the message does not count, and a key that sends several bytes (an arrow,
// F1, a character outside ASCII) is taken whole.
//
// The terminal is the tool's only while its job is the terminal's
// foreground job: the tool puts its one-key settings in only then, and gives
// back only settings that it put in, and only in the foreground. What it
// gives back is what it found when it last took the terminal. A signal that
// ends or stops the tool gives them back first; a continue in the foreground
// takes the terminal again, reading its settings anew unless the tool's own
// are still in place (the shell may have set its own meanwhile).
#include "platform.h"

#if !defined(POSIX_PLATFORM)
#error "this file is the POSIX code"
#endif

#include <cerrno>
#include <csignal>

#include <sys/select.h>
#include <termios.h>

static struct termios found_settings;
static struct termios key_settings;
static volatile std::sig_atomic_t holding_terminal = 0;

// Room for the signals of every system the tools build for (64 on Linux,
// 128 on FreeBSD); a signal past it is left alone.
constexpr int signal_slots = 129;

// The signals caught during the wait, and the actions they had before.
static sigset_t handled_signals;
static struct sigaction previous_actions[signal_slots];

// The highest signal number there is: real-time signals may lie past NSIG.
static int last_signal() {
  int last = NSIG - 1;
#if defined(SIGRTMAX)
  if (SIGRTMAX > last)
    last = SIGRTMAX;
#endif
  return last < signal_slots ? last : signal_slots - 1;
}

// Whether the default action of a signal ends or stops the process. Those
// that cannot be caught, and those whose default is to do nothing, are left
// alone; SIGCONT is caught all the same, to take the terminal again.
static bool handled_by_the_wait(int signal_number) {
  switch (signal_number) {
  case SIGKILL:
  case SIGSTOP:
  case SIGCHLD:
  case SIGURG:
  case SIGWINCH:
#if defined(SIGINFO)
  case SIGINFO:
#endif
#if defined(SIGTHR)
  case SIGTHR:
#endif
    return false;
  default:
    return true;
  }
}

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

// Called with the handled signals blocked, or from their handler.
static void take_terminal() {
  termios now;
  if (!in_foreground() || tcgetattr(STDIN_FILENO, &now) != 0) {
    holding_terminal = 0;
    return;
  }
  if (holding_terminal != 0 && same_settings(now, key_settings))
    return;
  found_settings = now;
  termios one_key = now;
  one_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  one_key.c_iflag &= ~static_cast<tcflag_t>(IXON);
  one_key.c_cc[VMIN] = 1;
  one_key.c_cc[VTIME] = 0;
  (void)tcflush(STDIN_FILENO, TCIFLUSH);
  // What the terminal made of them is what "still in place" compares with.
  const bool taken =
      put_settings(one_key) && tcgetattr(STDIN_FILENO, &key_settings) == 0;
  holding_terminal = taken ? 1 : 0;
}

static void give_terminal_back() {
  if (holding_terminal != 0 && in_foreground())
    (void)put_settings(found_settings);
  holding_terminal = 0;
}

static void on_signal(int signal_number);

// One handler at a time; no SA_RESTART, so the read sees EINTR.
static void catch_signal(int signal_number) {
  struct sigaction action {};
  action.sa_handler = on_signal;
  action.sa_mask = handled_signals;
  (void)sigaction(signal_number, &action, nullptr);
}

// Gives the terminal back, then takes the default action of the signal:
// death (with a core dump where that is the default), or a stop. Only a stop
// returns here, once continued (or at once, when the kernel drops the stop
// of an orphaned job): the wait goes on.
static void on_signal(int signal_number) {
  const int saved_errno = errno;
  if (signal_number == SIGCONT) {
    take_terminal();
    errno = saved_errno;
    return;
  }
  give_terminal_back();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  (void)sigemptyset(&default_action.sa_mask);
  (void)sigaction(signal_number, &default_action, nullptr);
  sigset_t just_this;
  (void)sigemptyset(&just_this);
  (void)sigaddset(&just_this, signal_number);
  (void)sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  (void)raise(signal_number);
  // raise returns after a stop.
  // cppcheck-suppress unreachableCode
  catch_signal(signal_number);
  take_terminal();
  errno = saved_errno;
}

// The set of signals to catch, learned from the actions in place: a signal
// ignored when the tool started (nohup, a background job) stays ignored, and
// one that the C library keeps for itself cannot be looked at, nor caught.
static void choose_handled_signals() {
  (void)sigemptyset(&handled_signals);
  for (int signal_number = 1; signal_number <= last_signal(); ++signal_number)
    if (handled_by_the_wait(signal_number) &&
        sigaction(signal_number, nullptr, &previous_actions[signal_number]) ==
            0 &&
        previous_actions[signal_number].sa_handler != SIG_IGN)
      (void)sigaddset(&handled_signals, signal_number);
}

static bool is_handled(int signal_number) {
  return sigismember(&handled_signals, signal_number) == 1;
}

// The terminal is taken before any handled signal can arrive.
static void enter_key_mode() {
  choose_handled_signals();
  sigset_t previous_mask;
  (void)sigprocmask(SIG_BLOCK, &handled_signals, &previous_mask);
  for (int signal_number = 1; signal_number <= last_signal(); ++signal_number)
    if (is_handled(signal_number))
      catch_signal(signal_number);
  take_terminal();
  (void)sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

// The settings and the handlers go back together: a signal that arrives
// meanwhile waits, and then meets the terminal as it was.
static void leave_key_mode() {
  sigset_t previous_mask;
  (void)sigprocmask(SIG_BLOCK, &handled_signals, &previous_mask);
  give_terminal_back();
  for (int signal_number = 1; signal_number <= last_signal(); ++signal_number)
    if (is_handled(signal_number))
      (void)sigaction(signal_number, &previous_actions[signal_number], nullptr);
  (void)sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

// Waits until standard input has something to read (or is at its end), at
// most timeout_ms, or without end when it is negative; false when it cannot.
// select, not poll: some systems' poll does not take terminals.
static bool wait_readable(int timeout_ms) {
  for (;;) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(STDIN_FILENO, &ready);
    timeval timeout = {static_cast<time_t>(timeout_ms / 1000),
                       static_cast<suseconds_t>(timeout_ms % 1000 * 1000)};
    const int result = select(STDIN_FILENO + 1, &ready, nullptr, nullptr,
                              timeout_ms < 0 ? nullptr : &timeout);
    if (result >= 0)
      return result > 0;
    if (errno != EINTR)
      return false;
  }
}

// Reads what there is, at most size bytes, also when another program left
// standard input non-blocking; 0 at the end, -1 on failure.
static ssize_t read_some(unsigned char *bytes, std::size_t size) {
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, bytes, size);
    if (got >= 0)
      return got;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!wait_readable(-1))
        return -1;
    } else if (errno != EINTR) {
      return -1;
    }
  }
}

// The bytes of one key arrive together: those that follow the first within
// this time belong to it.
constexpr int key_gap_ms = 30;

static void wait_for_terminal_key() {
  enter_key_mode();
  unsigned char key[64];
  if (read_some(key, 1) > 0)
    while (wait_readable(key_gap_ms) && read_some(key, sizeof key) > 0) {
    }
  leave_key_mode();
}

// Anything else is read one byte at a time, so that whatever follows the
// byte stays for the next reader of a pipe.
static void wait_for_byte() {
  unsigned char byte = 0;
  (void)read_some(&byte, 1);
}

void show_and_wait(std::FILE *report, const char *format, const char *path,
                   int /*status*/) {
  if (report != nullptr) {
    (void)std::fprintf(report, format, path);
    (void)std::fflush(report);
  }
  termios settings;
  if (isatty(STDIN_FILENO) != 0 && tcgetattr(STDIN_FILENO, &settings) == 0)
    wait_for_terminal_key();
  else
    wait_for_byte();
}
