// The platform code for POSIX systems.
#include "platform.h"

#if !defined(POSIX_PLATFORM)
#error "this file is the POSIX code"
#endif

#include <cerrno>
#include <csignal>
#include <iterator>

#include <fcntl.h>
#include <poll.h>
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

// The wait for a key. On a terminal, one key ends it: no Enter, no echo,
// flow control off, and Ctrl-C, Ctrl-S and Ctrl-Q are keys like any other.
// What was typed before the message does not count, and a key that sends
// several bytes (an arrow, F1, a character outside ASCII) is taken whole.
// A signal that ends or stops the tool during the wait first gives the
// terminal back the settings it had; a stop that returns, and SIGCONT, put
// the one-key settings back.

static struct termios saved_settings;
static struct termios key_settings;

// The signals that end the tool by default, those that stop it, and
// SIGCONT. The fault signals and SIGXFSZ keep their own handling.
static const int handled_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
constexpr std::size_t handled_count = std::size(handled_signals);

static struct sigaction previous_actions[handled_count];

// The key settings go back only while the tool is the terminal's foreground
// job: after "bg" the terminal belongs to the shell.
static void enter_key_settings() {
  if (tcgetpgrp(STDIN_FILENO) == getpgrp())
    while (tcsetattr(STDIN_FILENO, TCSANOW, &key_settings) != 0 &&
           errno == EINTR) {
    }
}

static void on_signal(int signal_number);

static void catch_signal(int signal_number) {
  struct sigaction action {};
  action.sa_handler = on_signal;
  // One handler at a time; no SA_RESTART, so the read sees EINTR.
  (void)sigemptyset(&action.sa_mask);
  for (std::size_t at = 0; at < handled_count; ++at)
    (void)sigaddset(&action.sa_mask, handled_signals[at]);
  (void)sigaction(signal_number, &action, nullptr);
}

// Gives the terminal its settings back, then takes the default action of the
// signal: death, or a stop. Only a stop returns here, once continued (or at
// once, when the kernel drops the stop of an orphaned job): the wait goes on.
static void on_signal(int signal_number) {
  const int saved_errno = errno;
  if (signal_number == SIGCONT) {
    enter_key_settings();
    errno = saved_errno;
    return;
  }
  (void)tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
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
  enter_key_settings();
  errno = saved_errno;
}

// A signal ignored when the tool started (nohup, a background job) stays
// ignored.
static void catch_signals() {
  for (std::size_t at = 0; at < handled_count; ++at) {
    const int signal_number = handled_signals[at];
    (void)sigaction(signal_number, nullptr, &previous_actions[at]);
    if (previous_actions[at].sa_handler != SIG_IGN)
      catch_signal(signal_number);
  }
}

// The settings and the handlers go back together: a signal that arrives
// meanwhile waits, and then meets the terminal as it was.
static void leave_key_settings() {
  sigset_t handled;
  sigset_t previous_mask;
  (void)sigemptyset(&handled);
  for (std::size_t at = 0; at < handled_count; ++at)
    (void)sigaddset(&handled, handled_signals[at]);
  (void)sigprocmask(SIG_BLOCK, &handled, &previous_mask);
  (void)tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
  for (std::size_t at = 0; at < handled_count; ++at)
    (void)sigaction(handled_signals[at], &previous_actions[at], nullptr);
  (void)sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

// Waits until standard input has something to read (or is at its end), also
// when another program left it non-blocking; false when it cannot.
static bool wait_readable(int timeout_ms) {
  struct pollfd ready = {STDIN_FILENO, POLLIN, 0};
  int result = 0;
  while ((result = poll(&ready, 1, timeout_ms)) < 0 && errno == EINTR) {
  }
  return result > 0;
}

// Reads what there is, at most size bytes; 0 at the end, -1 on failure.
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
  key_settings = saved_settings;
  key_settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  key_settings.c_iflag &= ~static_cast<tcflag_t>(IXON);
  key_settings.c_cc[VMIN] = 1;
  key_settings.c_cc[VTIME] = 0;
  catch_signals();
  (void)tcflush(STDIN_FILENO, TCIFLUSH);
  enter_key_settings();
  unsigned char key[64];
  if (read_some(key, 1) > 0)
    while (wait_readable(key_gap_ms) && read_some(key, sizeof key) > 0) {
    }
  leave_key_settings();
}

// Anything else is read one byte at a time, so that whatever follows the
// byte stays for the next reader of a pipe.
static void wait_for_byte() {
  unsigned char byte = 0;
  (void)read_some(&byte, 1);
}

void show_and_wait(const char *format, const char *path, int /*status*/) {
  (void)std::printf(format, path);
  (void)std::fflush(stdout);
  if (isatty(STDIN_FILENO) != 0 &&
      tcgetattr(STDIN_FILENO, &saved_settings) == 0)
    wait_for_terminal_key();
  else
    wait_for_byte();
}
