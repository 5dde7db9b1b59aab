// The signals during the wait on a terminal. A signal that ends the tool
// gives the terminal back first, then takes its default action: death,
// with a core dump where that is the default. A stop gives it back too and
// stops the tool; continued, the tool takes the terminal again, reading its
// settings anew unless its own are still in place (the shell may have set
// its own meanwhile), and in the foreground shows the report again below
// what the shell printed.
#include "wait_signals_posix.h"

#include "platform.h"
#include "report_posix.h"
#include "terminal_settings_posix.h"

#if !defined(POSIX_PLATFORM)
#error "this file is the POSIX code"
#endif

#include <cerrno>

// Room for the signals of every system the tools build for (64 on Linux,
// 128 on FreeBSD); a signal past it is left alone.
constexpr int signal_slots = 129;

// The signals caught during the wait, and the actions they had before.
static sigset_t handled_signals;
static struct sigaction previous_actions[signal_slots];

// Where a continue shows the report again.
static int report_display = -1;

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
static bool caught_during_the_wait(int signal_number) {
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

static void on_signal(int signal_number);

// One handler at a time; no SA_RESTART, so the read sees EINTR.
static void catch_signal(int signal_number) {
  struct sigaction action{};
  action.sa_handler = on_signal;
  action.sa_mask = handled_signals;
  (void)sigaction(signal_number, &action, nullptr);
}

// Only a stop returns here, once continued (or at once, when the kernel
// drops the stop of an orphaned job): the wait goes on.
static void on_signal(int signal_number) {
  const int saved_errno = errno;
  if (signal_number == SIGCONT) {
    take_terminal();
    if (holding_terminal())
      show_report_on(report_display, true);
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
    if (caught_during_the_wait(signal_number) &&
        sigaction(signal_number, nullptr, &previous_actions[signal_number]) ==
            0 &&
        previous_actions[signal_number].sa_handler != SIG_IGN)
      (void)sigaddset(&handled_signals, signal_number);
}

static bool is_handled(int signal_number) {
  return sigismember(&handled_signals, signal_number) == 1;
}

void hold_wait_signals(sigset_t &previous) {
  (void)sigprocmask(SIG_BLOCK, &handled_signals, &previous);
}

void catch_wait_signals(int display) {
  report_display = display;
  choose_handled_signals();
  sigset_t previous_mask;
  hold_wait_signals(previous_mask);
  for (int signal_number = 1; signal_number <= last_signal(); ++signal_number)
    if (is_handled(signal_number))
      catch_signal(signal_number);
  take_terminal();
  (void)sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

void release_wait_signals() {
  sigset_t previous_mask;
  hold_wait_signals(previous_mask);
  give_terminal_back();
  for (int signal_number = 1; signal_number <= last_signal(); ++signal_number)
    if (is_handled(signal_number))
      (void)sigaction(signal_number, &previous_actions[signal_number], nullptr);
  (void)sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}
