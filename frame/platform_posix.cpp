// The platform code for POSIX systems.
#include "platform.h"

#if !defined(POSIX_PLATFORM)
#error "this file is the POSIX code"
#endif

#include <cerrno>
#include <csignal>
#include <iterator>

#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>

// A 32-bit build must use 64-bit offsets (_FILE_OFFSET_BITS, set by the
// build), or a file past 2 GiB would neither open nor grow.
static_assert(sizeof(off_t) >= 8, "64-bit file offsets");

bool identify_input(std::FILE *input, file_identity &identity) {
  struct stat status;
  if (fstat(fileno(input), &status) != 0 || S_ISDIR(status.st_mode))
    return false;
  identity.device = static_cast<std::uintmax_t>(status.st_dev);
  identity.number = static_cast<std::uintmax_t>(status.st_ino);
  identity.on_disk = S_ISREG(status.st_mode);
  return true;
}

// While the output is open, a file-size limit and a reader of a pipe that
// has gone are failed writes, reported as a full disk is, rather than
// signals that end the tool without a word. close_output gives the signals
// back their actions, so that the message and the wait meet them as the tool
// found them.
static struct sigaction file_size_action;
static struct sigaction broken_pipe_action;

static void ignore_write_signals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  (void)sigemptyset(&ignore.sa_mask);
  (void)sigaction(SIGXFSZ, &ignore, &file_size_action);
  (void)sigaction(SIGPIPE, &ignore, &broken_pipe_action);
}

// Only a regular file is emptied, and only a regular file can be the input:
// a FIFO, a terminal or /dev/stdout may stand for both ends and still work.
std::FILE *open_output(const file_identity &input, const char * /*input_path*/,
                       const char *output_path, bool &names_input) {
  names_input = false;
  const int output = open(output_path, O_WRONLY | O_CREAT | O_NOCTTY, 0666);
  if (output < 0)
    return nullptr;
  struct stat output_status;
  bool usable = fstat(output, &output_status) == 0;
  if (usable && S_ISREG(output_status.st_mode)) {
    names_input =
        input.on_disk &&
        static_cast<std::uintmax_t>(output_status.st_dev) == input.device &&
        static_cast<std::uintmax_t>(output_status.st_ino) == input.number;
    usable = !names_input && ftruncate(output, 0) == 0;
  }
  std::FILE *stream = usable ? fdopen(output, "wb") : nullptr;
  if (stream == nullptr) {
    (void)close(output);
    return nullptr;
  }
  ignore_write_signals();
  return stream;
}

// The null device takes the place of the output's descriptor, so that what
// the stream still holds goes nowhere when it is closed. Without one, the
// descriptor is closed under the stream, whose last flush then fails.
void drop_unwritten_output(std::FILE *output) {
  const int null_device = open("/dev/null", O_WRONLY | O_NOCTTY);
  if (null_device < 0) {
    (void)close(fileno(output));
    return;
  }
  (void)dup2(null_device, fileno(output));
  (void)close(null_device);
}

bool close_output(std::FILE *output) {
  const bool closed = std::fclose(output) == 0;
  (void)sigaction(SIGXFSZ, &file_size_action, nullptr);
  (void)sigaction(SIGPIPE, &broken_pipe_action, nullptr);
  return closed;
}

// The wait for a key. On a terminal, one key ends it: no Enter, no echo, no
// flow control, and Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-V and Ctrl-O are keys like
// any other. What was typed before the message does not count, and a key
// that sends several bytes (an arrow, F1, a character outside ASCII) is
// taken whole.
//
// The terminal is the tool's only while its job is the terminal's
// foreground job: the tool puts its one-key settings in only then, and gives
// back only settings that it put in, and only in the foreground. What it
// gives back is what it found when it last took the terminal. A signal that
// ends or stops the tool gives them back first; a continue in the foreground
// takes the terminal again, reading its settings anew unless the tool's own
// are still in place (the shell may have set its own meanwhile).

static struct termios found_settings;
static struct termios key_settings;
static volatile std::sig_atomic_t holding_terminal = 0;

// The signals that end the tool by default, those that stop it, and
// SIGCONT. The fault signals and SIGXFSZ keep their own handling.
static const int handled_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
constexpr std::size_t handled_count = std::size(handled_signals);

static struct sigaction previous_actions[handled_count];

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

static void catch_signal(int signal_number) {
  struct sigaction action {};
  action.sa_handler = on_signal;
  // One handler at a time; no SA_RESTART, so the read sees EINTR.
  (void)sigemptyset(&action.sa_mask);
  for (std::size_t at = 0; at < handled_count; ++at)
    (void)sigaddset(&action.sa_mask, handled_signals[at]);
  (void)sigaction(signal_number, &action, nullptr);
}

// Gives the terminal back, then takes the default action of the signal:
// death, or a stop. Only a stop returns here, once continued (or at once,
// when the kernel drops the stop of an orphaned job): the wait goes on.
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

static sigset_t block_handled_signals() {
  sigset_t handled;
  sigset_t previous_mask;
  (void)sigemptyset(&handled);
  for (std::size_t at = 0; at < handled_count; ++at)
    (void)sigaddset(&handled, handled_signals[at]);
  (void)sigprocmask(SIG_BLOCK, &handled, &previous_mask);
  return previous_mask;
}

// A signal ignored when the tool started (nohup, a background job) stays
// ignored. The terminal is taken before any handled signal can arrive.
static void enter_key_mode() {
  const sigset_t previous_mask = block_handled_signals();
  for (std::size_t at = 0; at < handled_count; ++at) {
    const int signal_number = handled_signals[at];
    (void)sigaction(signal_number, nullptr, &previous_actions[at]);
    if (previous_actions[at].sa_handler != SIG_IGN)
      catch_signal(signal_number);
  }
  take_terminal();
  (void)sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

// The settings and the handlers go back together: a signal that arrives
// meanwhile waits, and then meets the terminal as it was.
static void leave_key_mode() {
  const sigset_t previous_mask = block_handled_signals();
  give_terminal_back();
  for (std::size_t at = 0; at < handled_count; ++at)
    (void)sigaction(handled_signals[at], &previous_actions[at], nullptr);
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

void show_and_wait(const char *format, const char *path, int /*status*/) {
  (void)std::printf(format, path);
  (void)std::fflush(stdout);
  termios settings;
  if (isatty(STDIN_FILENO) != 0 && tcgetattr(STDIN_FILENO, &settings) == 0)
    wait_for_terminal_key();
  else
    wait_for_byte();
}
