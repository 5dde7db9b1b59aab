// The report and the wait for a key on POSIX systems. The report always
// shows on the terminal that the key is read from: when its stream is
// anything but that terminal (a file, a pipe, another terminal, nowhere, or
// a write that failed), it is written there as well.
//
// On a terminal, the wait is a loop that acts on what came, one thing at a
// time, with the stops and the continue held between its waits: a stop
// gives the terminal and the turn back and stops the tool; a continue takes
// the terminal again and, in the foreground, shows the report again below
// what the shell printed. Runs side by side on one terminal take it in
// turns: a run that finds the turn taken shows its report and reads
// nothing, trying for the turn every 50 ms, until the run that holds it
// gives it up or ends.
#include "key_reading_posix.h"
#include "platform.h"
#include "report_posix.h"
#include "terminal_device_posix.h"
#include "terminal_settings_posix.h"
#include "terminal_turn_posix.h"
#include "wait.h"
#include "wait_signals_posix.h"

#if !defined(POSIX_PLATFORM)
#error "this file is the POSIX code"
#endif

#include <csignal>

#include <termios.h>
#include <unistd.h>

// How often a run that waits for its turn tries for it: soon enough that a
// key typed as the turn passes finds the next run, seldom enough that the
// wait costs nothing.
constexpr int turn_try_ms = 50;

// What the report has yet to reach: its stream, then the terminal (unless
// the stream is the terminal itself), and after a continue the terminal
// again.
struct report_state {
  std::FILE *stream; // null: nowhere
  bool into_stream;
  report_progress in_stream;
  bool onto_terminal;
  report_progress on_terminal;
};

// A report into its stream, or straight onto the terminal when it has none.
static report_state report_to_show(std::FILE *stream) {
  return {stream, stream != nullptr, {false, 0}, stream == nullptr, {false, 0}};
}

// Unless the stream is the terminal itself, the report shows there too,
// once: a file, the null device, a pipe whose reader keeps what it reads
// (`$(...)`, `| wc -c`), another terminal or a failed write would leave the
// wait unseen.
static written_as write_next(report_state &state, const kept_report &report,
                             int terminal) {
  if (state.into_stream) {
    const written_as outcome =
        write_report(fileno(state.stream), report, state.in_stream);
    if (outcome == written_as::stopped)
      return outcome;
    state.into_stream = false;
    state.onto_terminal =
        terminal >= 0 && (outcome == written_as::failed ||
                          !is_the_waiting_terminal(fileno(state.stream)));
    return outcome;
  }
  const written_as outcome = write_report(terminal, report, state.on_terminal);
  if (outcome != written_as::stopped)
    state.onto_terminal = false;
  return outcome;
}

static bool report_pending(const report_state &state) {
  return state.into_stream || state.onto_terminal;
}

// A stop gives the terminal and the turn back, then stops the tool, unless
// a continue came first; once continued, the tool takes the terminal anew.
static void stop_the_run(int stop) {
  enter_phase(signal_phase::changing);
  give_terminal_back();
  enter_phase(signal_phase::running);
  if (!stop_by(stop))
    return;
  enter_phase(signal_phase::changing);
  take_terminal(taking::anew);
  enter_phase(signal_phase::running);
}

// A continue takes the terminal again, unless the run waits for its turn,
// and the report shows again once it has been shown whole.
static void come_back(report_state &state) {
  enter_phase(signal_phase::changing);
  if (!waiting_for_turn())
    take_terminal(taking::anew);
  enter_phase(signal_phase::running);
  if (holding_terminal() && !report_pending(state)) {
    state.onto_terminal = true;
    state.on_terminal = {true, 0};
  }
}

static void try_for_the_turn() {
  pause_with_signals_let_in(turn_try_ms);
  enter_phase(signal_phase::changing);
  take_terminal(taking::at_turn);
  enter_phase(signal_phase::running);
}

// The terminal is taken before the report shows, so that a key typed as
// soon as it does is the key. A job in the background, which a read of the
// terminal would stop, stops as that read would; the terminal is read once
// it is in the foreground again.
static void wait_on_terminal(std::FILE *report, const kept_report &kept,
                             int terminal) {
  catch_wait_signals();
  take_terminal(taking::first);
  enter_phase(signal_phase::running);
  report_state state = report_to_show(report);
  key_being_read key{};
  for (;;) {
    if (const int stop = stop_that_came()) {
      stop_the_run(stop);
    } else if (take_continue()) {
      come_back(state);
    } else if (report_pending(state)) {
      enter_phase(signal_phase::writing);
      (void)write_next(state, kept, terminal);
      enter_phase(signal_phase::running);
    } else if (waiting_for_turn()) {
      try_for_the_turn();
    } else if (!holding_terminal() && in_background() && is_caught(SIGTTIN)) {
      stop_the_run(SIGTTIN);
    } else if (read_key_step(key, holding_terminal()) == key_step::ended) {
      break;
    }
  }
  enter_phase(signal_phase::changing);
  give_terminal_back();
  release_wait_signals();
}

// Without a terminal's settings, the report is written with the stops, the
// continue and its own failures' signals held, so that none cuts a write
// of it short or ends the tool; one sent from elsewhere meanwhile arrives
// once the report is written.
static void write_and_read_a_byte(std::FILE *report, const kept_report &kept,
                                  int terminal) {
  const int held_signals[] = {SIGCONT, SIGTSTP, SIGTTIN,
                              SIGTTOU, SIGPIPE, SIGXFSZ};
  sigset_t held;
  (void)sigemptyset(&held);
  for (const int signal_number : held_signals)
    (void)sigaddset(&held, signal_number);
  sigset_t previous_mask;
  (void)sigprocmask(SIG_BLOCK, &held, &previous_mask);
  report_state state = report_to_show(report);
  while (report_pending(state))
    (void)write_next(state, kept, terminal);
  (void)sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
  wait_for_byte();
}

void show_and_wait(std::FILE *report, const char *format, const char *path) {
  kept_report kept;
  keep_report(kept, format, path);
  if (report != nullptr)
    (void)std::fflush(report);
  const bool on_terminal = isatty(STDIN_FILENO) != 0;
  termios settings;
  const bool key_mode = on_terminal && tcgetattr(STDIN_FILENO, &settings) == 0;
  terminal_display display = {-1, false, false};
  if (on_terminal)
    display = open_terminal_display();
  choose_turn_terminal(display.own_node ? display.descriptor : -1);
  if (key_mode)
    wait_on_terminal(report, kept, display.descriptor);
  else
    write_and_read_a_byte(report, kept, on_terminal ? display.descriptor : -1);
  close_terminal_display(display);
}
