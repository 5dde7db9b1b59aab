// The report and the wait for a key on POSIX systems. The report always
// shows on the terminal that the key is read from: when its stream is
// anything but that terminal (a file, a pipe, another terminal, nowhere, or
// a write that failed), it is written there as well. The terminal is the
// tool's only while its job is the terminal's foreground job, and only
// while no other run of the tools has it: a run that finds the turn taken
// shows its report and waits for the turn, reading nothing.
#include "key_reading_posix.h"
#include "platform.h"
#include "report_posix.h"
#include "terminal_device_posix.h"
#include "terminal_turn_posix.h"
#include "wait.h"
#include "wait_signals_posix.h"

#if !defined(POSIX_PLATFORM)
#error "this file is the POSIX code"
#endif

#include <csignal>

#include <termios.h>
#include <unistd.h>

// The terminal is taken before the report shows, so that a key typed as
// soon as it does is the key.
void show_and_wait(std::FILE *report, const char *format, const char *path) {
  const bool on_terminal = isatty(STDIN_FILENO) != 0;
  termios settings;
  const bool key_mode = on_terminal && tcgetattr(STDIN_FILENO, &settings) == 0;
  keep_report(format, path);
  terminal_display display = {-1, false};
  if (on_terminal)
    display = open_terminal_display();
  choose_turn_terminal(display.descriptor);
  if (key_mode)
    catch_wait_signals(display.descriptor);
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
      report != nullptr && write_report_to_stream(report, format, path);
  // Unless the stream is the terminal itself, the report shows there too,
  // once: a file, the null device, a pipe whose reader keeps what it reads
  // (`$(...)`, `| wc -c`), another terminal or a failed write would leave
  // the wait unseen.
  if (on_terminal && (!written || !is_the_waiting_terminal(report)))
    show_report_on(display.descriptor, false);
  (void)sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
  if (key_mode) {
    wait_for_terminal_key();
    release_wait_signals();
  } else {
    wait_for_byte();
  }
  close_terminal_display(display);
}
