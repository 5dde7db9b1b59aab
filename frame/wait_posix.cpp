// The wait for a key on POSIX systems. On a terminal, one key ends it: no
// Enter, no echo, no flow control, and Ctrl-S, Ctrl-Q, Ctrl-V and Ctrl-O are
// keys like any other. The terminal's interrupt, quit and stop keys (Ctrl-C,
// Ctrl-\ and Ctrl-Z unless stty says others) keep their meaning: the first
// two end the tool by SIGINT and SIGQUIT, so that a shell can stop the loop
// or the script that ran it, and the third stops it as a job. What was typed
// before the message does not count, and a key that sends several bytes (an
// arrow, F1, a character outside ASCII) is taken whole, by what its bytes
// are, and nothing after it. A terminal that is not the tool's to set stays
// in line mode, where a line or a Ctrl-D ends the wait.
//
// The report always shows on the terminal that the key is read from: when
// its stream is anything but that terminal (a file, a pipe, another
// terminal, nowhere, or a write that failed), it is written there as well.
//
// The terminal is the tool's only while its job is the terminal's
// foreground job, and only while no other run of the tools has it: the runs
// take turns by a write lock on the terminal device, held exactly while a
// run has put its one-key settings in. A run that finds the lock taken shows
// its report and waits for the lock, reading nothing; the kernel gives the
// lock up when its holder ends, however it ends. The tool gives back only
// settings that it put in, and only in the foreground; what it gives back is
// what it found when it last took the terminal. A signal that ends or stops
// the tool gives them back first, with the lock; a continue in the
// foreground takes the terminal again, reading its settings anew unless the
// tool's own are still in place (the shell may have set its own meanwhile),
// and shows the report again below what the shell printed.
#include "key.h"
#include "platform.h"
#include "wait.h"

#if !defined(POSIX_PLATFORM)
#error "this file is the POSIX code"
#endif

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

static struct termios found_settings;
static struct termios key_settings;
static volatile std::sig_atomic_t holding_terminal = 0;
// Set when the terminal could not be taken because another run holds it.
static volatile std::sig_atomic_t turn_elsewhere = 0;

// Where the report shows on the terminal during the wait: standard input
// when it is open for writing, or the terminal opened once by its name (then
// closed after the wait), or -1. The turn's lock is taken on it too.
static int screen = -1;
static bool screen_opened = false;

// The report in its three pieces (the format before its %s, the path, the
// rest), which a handler writes with write(2) alone; and, when it fits, the
// report whole, written in one call, so that the reports of runs side by
// side do not mix on the terminal.
constexpr int report_pieces = 3;
static const char *report_text[report_pieces];
static std::size_t report_size[report_pieces];
constexpr std::size_t whole_report_room = 4096;
static char whole_report[whole_report_room];
static std::size_t whole_report_size = 0;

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

// The turn at the terminal: a write lock on the whole terminal device. The
// lock is the process's, and fcntl may take and give it up in a handler.
static bool lock_screen(short type, int command) {
  struct flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return fcntl(screen, command, &lock) == 0;
}

// False when another run holds the terminal. Without a descriptor to lock,
// or where the system takes no lock on it, there are no turns.
static bool take_turn() {
  if (screen < 0 || lock_screen(F_WRLCK, F_SETLK)) {
    turn_elsewhere = 0;
    return true;
  }
  const bool taken_elsewhere = errno == EAGAIN || errno == EACCES;
  turn_elsewhere = taken_elsewhere ? 1 : 0;
  return !taken_elsewhere;
}

static void give_turn_up() {
  if (screen >= 0)
    (void)lock_screen(F_UNLCK, F_SETLK);
}

// Called with the handled signals blocked, or from their handler.
static void take_terminal() {
  termios now;
  if (!in_foreground() || tcgetattr(STDIN_FILENO, &now) != 0) {
    holding_terminal = 0;
    turn_elsewhere = 0;
    give_turn_up();
    return;
  }
  if (holding_terminal != 0 && same_settings(now, key_settings))
    return;
  if (!take_turn()) {
    holding_terminal = 0;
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
  holding_terminal = taken ? 1 : 0;
  if (!taken)
    give_turn_up();
}

static void give_terminal_back() {
  if (holding_terminal != 0 && in_foreground())
    (void)put_settings(found_settings);
  holding_terminal = 0;
  give_turn_up();
}

// Writes all the bytes, through partial writes; false when a write fails.
static bool write_all(int fd, const char *bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = write(fd, bytes, size);
    if (wrote < 0 && errno != EINTR)
      return false;
    if (wrote > 0) {
      bytes += wrote;
      size -= static_cast<std::size_t>(wrote);
    }
  }
  return true;
}

// The report, on the terminal alone.
static void show_on_screen() {
  if (screen < 0)
    return;
  if (whole_report_size > 0) {
    (void)write_all(screen, whole_report, whole_report_size);
    return;
  }
  for (int piece = 0; piece < report_pieces; ++piece)
    if (!write_all(screen, report_text[piece], report_size[piece]))
      return;
}

static void on_signal(int signal_number);

// One handler at a time; no SA_RESTART, so the read sees EINTR.
static void catch_signal(int signal_number) {
  struct sigaction action{};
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
  // Back in the foreground, the report shows again below what the shell
  // printed meanwhile (its job line, the command), so that the wait is seen.
  if (signal_number == SIGCONT) {
    take_terminal();
    if (holding_terminal != 0 && screen >= 0 && write_all(screen, "\n", 1))
      show_on_screen();
    errno = saved_errno;
    return;
  }
  give_terminal_back();
  struct sigaction default_action{};
  default_action.sa_handler = SIG_DFL;
  (void)sigemptyset(&default_action.sa_mask);
  (void)sigaction(signal_number, &default_action, nullptr);
  sigset_t just_this;
  (void)sigemptyset(&just_this);
  (void)sigaddset(&just_this, signal_number);
  (void)sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  (void)raise(signal_number);
  // raise returns after a stop. The signal waits again until the handler
  // returns, so that a second stop cannot cut the taking of the terminal
  // short and leave the one-key mode behind.
  // cppcheck-suppress unreachableCode
  (void)sigprocmask(SIG_BLOCK, &just_this, nullptr);
  catch_signal(signal_number);
  take_terminal();
  errno = saved_errno;
}

// The set of signals to catch, chosen by the actions in place: a signal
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

// Whether a read that failed is to be tried again: it was interrupted by a
// signal, or standard input was left non-blocking by another program and
// now has something to read.
static bool worth_reading_again() {
  if (errno == EAGAIN || errno == EWOULDBLOCK)
    return wait_readable(-1);
  return errno == EINTR;
}

// Reads what there is, at most size bytes; 0 at the end, -1 on failure.
static ssize_t read_some(unsigned char *bytes, std::size_t size) {
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, bytes, size);
    if (got >= 0 || !worth_reading_again())
      return got;
  }
}

// The most that a terminal in line mode gives one read: one line (Linux
// holds 4095 bytes of it and its end).
constexpr std::size_t line_size = 4096;

// Each further byte of a key is waited for this long at most: longer than
// the gap between the bytes of a key on a slow link or a busy machine, short
// enough for a person. A lone ESC ends the wait after it, and so does a
// byte of another encoding that reads as the lead of a UTF-8 character.
constexpr int key_byte_wait_ms = 500;

// The longest key taken whole; a longer control sequence ends there.
constexpr std::size_t longest_key = 32;

// Waits until the run that holds the terminal gives it up, and keeps the
// lock then: runs that let it go again at once would hand it back and forth
// for ever. With the handled signals blocked, the terminal is then taken,
// and take_turn finds the lock this run's; a handler that gave it up
// meanwhile (a stop), or a signal that ended the wait early, makes that a
// new try.
static void wait_for_turn() {
  if (!lock_screen(F_WRLCK, F_SETLKW) && errno != EINTR)
    turn_elsewhere = 0; // no lock can be waited for: no turns
  sigset_t previous_mask;
  (void)sigprocmask(SIG_BLOCK, &handled_signals, &previous_mask);
  take_terminal();
  (void)sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

// One key, taken a byte at a time until its bytes say it is whole, so that
// nothing of it is left for the shell, and nothing after it is taken. In
// line mode (a terminal that is not the tool's to set) the wait takes one
// whole line, or a Ctrl-D, and leaves what follows for the next reader. Each
// try of the first read reads in the mode in place when it begins: a stop
// and a continue may change it.
static void wait_for_terminal_key() {
  unsigned char key[line_size];
  ssize_t got = -1;
  for (;;) {
    // While another run has the terminal, its keys are not this run's.
    if (turn_elsewhere != 0) {
      wait_for_turn();
      continue;
    }
    got = read(STDIN_FILENO, key,
               holding_terminal != 0 ? std::size_t{1} : sizeof key);
    if (got >= 0 || !worth_reading_again())
      break;
  }
  if (got <= 0 || holding_terminal == 0)
    return;
  std::size_t size = static_cast<std::size_t>(got);
  while (!is_whole_key(key, size) && size < longest_key &&
         wait_readable(key_byte_wait_ms) && read_some(key + size, 1) > 0)
    ++size;
}

// Anything else is read one byte at a time, so that whatever follows the
// byte stays for the next reader of a pipe.
static void wait_for_byte() {
  unsigned char byte = 0;
  (void)read_some(&byte, 1);
}

// Keeps the report in its pieces, with the path in place of the format's
// one %s (the formats hold no other conversion).
static void keep_report(const char *format, const char *path) {
  const char *hole = std::strstr(format, "%s");
  report_text[0] = format;
  report_size[0] = hole != nullptr ? static_cast<std::size_t>(hole - format)
                                   : std::strlen(format);
  report_text[1] = hole != nullptr ? path : "";
  report_text[2] = hole != nullptr ? hole + 2 : "";
  report_size[1] = std::strlen(report_text[1]);
  report_size[2] = std::strlen(report_text[2]);
  whole_report_size = 0;
  if (report_size[0] + report_size[1] + report_size[2] > whole_report_room)
    return;
  for (int piece = 0; piece < report_pieces; ++piece) {
    std::memcpy(whole_report + whole_report_size, report_text[piece],
                report_size[piece]);
    whole_report_size += report_size[piece];
  }
}

// A write of the report that fails because its reader has gone (EPIPE), or
// at a file-size limit (EFBIG), raises SIGPIPE or SIGXFSZ, which the report
// holds back (see show_and_wait): that one is dropped, so that the report
// is lost and the tool still ends with its status.
static void drop_signal_raised_by(int failure) {
  const int raised =
      failure == EPIPE ? SIGPIPE : (failure == EFBIG ? SIGXFSZ : 0);
  sigset_t pending;
  if (raised == 0 || sigpending(&pending) != 0 ||
      sigismember(&pending, raised) != 1)
    return;
  sigset_t just_this;
  (void)sigemptyset(&just_this);
  (void)sigaddset(&just_this, raised);
  int taken = 0;
  (void)sigwait(&just_this, &taken);
}

// Whether the descriptor is the process's controlling terminal, by any
// name (its own path, or /dev/tty): only of that one does the terminal tell
// the foreground process group.
static bool is_controlling_terminal(int fd) { return tcgetpgrp(fd) != -1; }

// Whether the report's stream is the terminal that the key is read from:
// the same device, or both the controlling terminal, one of them perhaps by
// the name /dev/tty (`xargs -o` gives that as standard input). A stream
// that cannot be looked at is taken for another, so that the report shows.
static bool is_the_waiting_terminal(std::FILE *report) {
  struct stat stream;
  struct stat terminal;
  if (fstat(fileno(report), &stream) != 0 || !S_ISCHR(stream.st_mode) ||
      fstat(STDIN_FILENO, &terminal) != 0)
    return false;
  return stream.st_rdev == terminal.st_rdev ||
         (is_controlling_terminal(fileno(report)) &&
          is_controlling_terminal(STDIN_FILENO));
}

// Chooses where the report shows on the terminal that the key is read from:
// standard input when it is open for writing, or else the terminal's name,
// opened without making it the controlling terminal.
static void open_screen() {
  screen = -1;
  screen_opened = false;
  const int flags = fcntl(STDIN_FILENO, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) {
    screen = STDIN_FILENO;
    return;
  }
  const char *name = ttyname(STDIN_FILENO);
  screen = name != nullptr ? open(name, O_WRONLY | O_NOCTTY) : -1;
  screen_opened = screen >= 0;
}

// Closing the terminal's own descriptor gives up any lock on it as well.
static void close_screen() {
  if (screen_opened)
    (void)close(screen);
  screen = -1;
  screen_opened = false;
}

// Writes the report to its stream; false when that fails.
static bool write_to_stream(std::FILE *report, const char *format,
                            const char *path) {
  const bool printed = std::fprintf(report, format, path) >= 0;
  if (std::fflush(report) == 0 && printed)
    return true;
  drop_signal_raised_by(errno);
  return false;
}

bool print_bytes(std::FILE *stream, const char *bytes, std::size_t size) {
  return std::fwrite(bytes, 1, size, stream) == size &&
         std::fflush(stream) == 0;
}

// The terminal is taken before the report shows, so that a key typed as
// soon as it does is the key.
void show_and_wait(std::FILE *report, const char *format, const char *path) {
  const bool on_terminal = isatty(STDIN_FILENO) != 0;
  termios settings;
  const bool key_mode = on_terminal && tcgetattr(STDIN_FILENO, &settings) == 0;
  keep_report(format, path);
  if (on_terminal)
    open_screen();
  if (key_mode)
    enter_key_mode();
  // While the report is written, the signals whose handlers return (a stop,
  // a continue) wait, so that none cuts a write of it short; and so do
  // SIGPIPE and SIGXFSZ, so that its own failed write ends nothing. One sent
  // from elsewhere meanwhile arrives once the report is written.
  const int held_signals[] = {SIGCONT, SIGTSTP, SIGTTIN,
                              SIGTTOU, SIGPIPE, SIGXFSZ};
  sigset_t held;
  (void)sigemptyset(&held);
  for (const int held_signal : held_signals)
    (void)sigaddset(&held, held_signal);
  sigset_t previous_mask;
  (void)sigprocmask(SIG_BLOCK, &held, &previous_mask);
  const bool written =
      report != nullptr && write_to_stream(report, format, path);
  // Unless the stream is the terminal itself, the report shows there too,
  // once: a file, the null device, a pipe whose reader keeps what it reads
  // (`$(...)`, `| wc -c`), another terminal or a failed write would leave
  // the wait unseen.
  if (on_terminal && (!written || !is_the_waiting_terminal(report)))
    show_on_screen();
  (void)sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
  if (key_mode) {
    wait_for_terminal_key();
    leave_key_mode();
  } else {
    wait_for_byte();
  }
  close_screen();
}
