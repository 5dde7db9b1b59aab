// The signals during the wait on a terminal. A signal whose default is to
// end the tool gives the terminal and the turn back in its handler, then
// ends the tool by that very signal, with a core dump where that is the
// default, so that a shell knows why it ended. The handlers of the stops
// and of the continue only note that they came: the wait's loop acts on
// them (wait_posix.cpp).
#include "wait_signals_posix.h"

#include "platform.h"
#include "terminal_settings_posix.h"

#if !defined(POSIX_PLATFORM)
#error "this file is the POSIX code"
#endif

#include <cerrno>

#include <unistd.h>

// Room for the signals of every system the tools build for (64 on Linux,
// 128 on FreeBSD); a signal past it is left alone.
constexpr int signal_slots = 129;

// The signals caught during the wait, the actions they had before, and the
// mask that the tool had.
static sigset_t caught_signals;
static struct sigaction previous_actions[signal_slots];
static sigset_t starting_mask;

// The mask of each phase, in the order of signal_phase.
constexpr int phases = 4;
static sigset_t phase_masks[phases];

static volatile std::sig_atomic_t stop_noted = 0;
static volatile std::sig_atomic_t continue_noted = 0;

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
static bool ends_or_stops_by_default(int signal_number) {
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

static bool is_noted(int signal_number) {
  return signal_number == SIGTSTP || signal_number == SIGTTIN ||
         signal_number == SIGTTOU || signal_number == SIGCONT;
}

bool is_caught(int signal_number) {
  return sigismember(&caught_signals, signal_number) == 1;
}

static void note_signal(int signal_number) {
  if (signal_number == SIGCONT)
    continue_noted = 1;
  else
    stop_noted = signal_number;
}

static void end_by_signal(int signal_number);

// One handler at a time; no SA_RESTART, so that a read or a write that the
// signal cuts short comes back to the loop.
static void catch_signal(int signal_number) {
  struct sigaction action{};
  action.sa_handler = is_noted(signal_number) ? note_signal : end_by_signal;
  action.sa_mask = caught_signals;
  (void)sigaction(signal_number, &action, nullptr);
}

static void with_default_action(int signal_number) {
  struct sigaction default_action{};
  default_action.sa_handler = SIG_DFL;
  (void)sigemptyset(&default_action.sa_mask);
  (void)sigaction(signal_number, &default_action, nullptr);
}

static sigset_t just(int signal_number) {
  sigset_t set;
  (void)sigemptyset(&set);
  (void)sigaddset(&set, signal_number);
  return set;
}

static void set_held(int how, int signal_number) {
  const sigset_t just_this = just(signal_number);
  (void)sigprocmask(how, &just_this, nullptr);
}

// Raises the signal with its default action in place and it alone let in,
// then catches it again once raise returns.
static void raise_by_default(int signal_number) {
  with_default_action(signal_number);
  set_held(SIG_UNBLOCK, signal_number);
  (void)raise(signal_number);
  // cppcheck-suppress unreachableCode
  set_held(SIG_BLOCK, signal_number);
  catch_signal(signal_number);
}

// Only where the default action does not end the tool after all (a
// launcher that keeps the signal for itself) does this return: the loop
// then takes the terminal again, as after a continue.
static void end_by_signal(int signal_number) {
  const int saved_errno = errno;
  give_terminal_back();
  raise_by_default(signal_number);
  continue_noted = 1;
  errno = saved_errno;
}

// The set of signals to catch, chosen by the actions in place: a signal
// ignored when the tool started (nohup, a background job) stays ignored, and
// one that the C library keeps for itself cannot be looked at, nor caught.
static void choose_caught_signals() {
  (void)sigemptyset(&caught_signals);
  for (int signal_number = 1; signal_number <= last_signal(); ++signal_number)
    if (ends_or_stops_by_default(signal_number) &&
        sigaction(signal_number, nullptr, &previous_actions[signal_number]) ==
            0 &&
        previous_actions[signal_number].sa_handler != SIG_IGN)
      (void)sigaddset(&caught_signals, signal_number);
}

static void add_signals(sigset_t &set, const sigset_t &more) {
  for (int signal_number = 1; signal_number <= last_signal(); ++signal_number)
    if (sigismember(&more, signal_number) == 1)
      (void)sigaddset(&set, signal_number);
}

static void choose_phase_masks() {
  sigset_t &waiting = phase_masks[static_cast<int>(signal_phase::waiting)];
  sigset_t &running = phase_masks[static_cast<int>(signal_phase::running)];
  sigset_t &writing = phase_masks[static_cast<int>(signal_phase::writing)];
  sigset_t &changing = phase_masks[static_cast<int>(signal_phase::changing)];
  waiting = starting_mask;
  running = starting_mask;
  const int noted[] = {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
  for (const int signal_number : noted)
    (void)sigaddset(&running, signal_number);
  writing = running;
  if (sigismember(&starting_mask, SIGTTOU) != 1)
    (void)sigdelset(&writing, SIGTTOU);
  (void)sigaddset(&writing, SIGPIPE);
  (void)sigaddset(&writing, SIGXFSZ);
  changing = starting_mask;
  add_signals(changing, caught_signals);
}

void catch_wait_signals() {
  stop_noted = 0;
  continue_noted = 0;
  choose_caught_signals();
  (void)sigprocmask(SIG_BLOCK, &caught_signals, &starting_mask);
  choose_phase_masks();
  for (int signal_number = 1; signal_number <= last_signal(); ++signal_number)
    if (is_caught(signal_number))
      catch_signal(signal_number);
}

void release_wait_signals() {
  enter_phase(signal_phase::changing);
  for (int signal_number = 1; signal_number <= last_signal(); ++signal_number)
    if (is_caught(signal_number))
      (void)sigaction(signal_number, &previous_actions[signal_number], nullptr);
  const int stop = stop_noted;
  if (stop != 0 && continue_noted == 0)
    (void)raise(stop);
  (void)sigprocmask(SIG_SETMASK, &starting_mask, nullptr);
}

const sigset_t &mask_of(signal_phase phase) {
  return phase_masks[static_cast<int>(phase)];
}

void enter_phase(signal_phase phase) {
  (void)sigprocmask(SIG_SETMASK, &mask_of(phase), nullptr);
}

int stop_that_came() { return stop_noted; }

bool take_continue() {
  const bool came = continue_noted != 0;
  continue_noted = 0;
  return came;
}

// The stop is raised while it is held, with the continue let in all along:
// a continue that came before it is noted, and one that comes after it
// discards it before it is let in, so that no continue can fall between the
// look for one and the stop. (A stop signal discards a continue that waits,
// and a continue a stop that waits.)
bool stop_by(int signal_number) {
  stop_noted = 0;
  with_default_action(signal_number);
  set_held(SIG_UNBLOCK, SIGCONT);
  // kill, not raise: the C library's raise holds every signal around its
  // call, and a continue held there would be discarded unseen.
  (void)kill(getpid(), signal_number);
  const bool cancelled = continue_noted != 0;
  if (cancelled) {
    const sigset_t just_this = just(signal_number);
    const timespec at_once = {0, 0};
    (void)sigtimedwait(&just_this, nullptr, &at_once);
  } else {
    set_held(SIG_UNBLOCK, signal_number);
    // Stopped here, until continued; or not at all, in an orphaned job.
    // cppcheck-suppress unreachableCode
    set_held(SIG_BLOCK, signal_number);
  }
  set_held(SIG_BLOCK, SIGCONT);
  catch_signal(signal_number);
  return !cancelled;
}
