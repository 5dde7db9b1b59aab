// Signals and job control during the wait on a terminal: each signal that
// ends or stops the tool gives the terminal back first; stopped and
// continued, in the foreground or behind a newer job, the tool takes the
// terminal again as the shell left it; the handlers and the mask it found
// are in place again after the wait.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "terminal_test.h"

namespace {

class JobControl : public WaitForKey {};

struct signal_case {
  int number;
  const char *name;
};

// What a signal does to a process by default, seen in a child that gets it
// with the default action in place: the test's own account of which
// signals end a process, whatever the tools think. A signal that the child
// cannot catch (SIGKILL, and those the C library keeps for itself) is no
// signal that a program could give the terminal back on.
enum class by_default { ends, stops, does_nothing, cannot_be_caught };

void do_nothing(int) {}

by_default default_action_of(int signal_number) {
  const pid_t child = fork();
  if (child == 0) {
    struct sigaction catching{};
    catching.sa_handler = do_nothing;
    if (sigaction(signal_number, &catching, nullptr) != 0)
      _exit(3);
    // A stop is carried out only in a process group that is not orphaned.
    setpgid(0, 0);
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    std::signal(signal_number, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    kill(getpid(), signal_number);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return by_default::stops;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
    return by_default::cannot_be_caught;
  return WIFSIGNALED(status) && WTERMSIG(status) == signal_number
             ? by_default::ends
             : by_default::does_nothing;
}

// Every signal whose default action ends a process and that a program may
// catch: from 1 to NSIG - 1 and the real-time ones.
std::vector<int> signals_that_end_a_process() {
  std::vector<int> numbers;
  for (int number = 1; number < NSIG; ++number)
    numbers.push_back(number);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
    if (number >= NSIG)
      numbers.push_back(number);
  std::vector<int> ending;
  for (const int number : numbers)
    if (default_action_of(number) == by_default::ends)
      ending.push_back(number);
  return ending;
}

std::string signal_name(int number) {
  if (number >= SIGRTMIN && number <= SIGRTMAX)
    return "SIGRTMIN+" + std::to_string(number - SIGRTMIN);
  return std::string(strsignal(number)) + " (" + std::to_string(number) + ")";
}

// Whether a signal sent to a program run by the launcher (and the emulator)
// reaches the program's own handler and can then end the program by that
// signal, as the tool does: the probe (tests/signal_probe.cpp) says
// "caught" in its handler and ends by the signal.
bool handled_as_the_tool_does_under_the_launcher(int number,
                                                 const std::string &folder) {
  std::vector<std::string> command = tool_launcher();
  command.push_back(beside_test_binary(SIGNAL_PROBE));
  int input_pipe[2];
  if (pipe(input_pipe) != 0)
    return false;
  const started_tool probe = start_tool(command, folder, input_pipe[0]);
  close(input_pipe[0]);
  const std::string ready = read_output_until(probe, "ready", 20000);
  EXPECT_EQ(ready, "ready")
      << "the signal probe did not start: " << beside_test_binary(SIGNAL_PROBE);
  kill(probe.pid, number);
  const finished_tool result = finish_tool(probe, ready, 2000);
  close(input_pipe[1]);
  return result.output == "ready caught" && result.status == -number;
}

// Sent during the wait, each signal that ends a process ends the tool, by
// that signal (so a core dump stays one), with the terminal given back.
TEST_F(JobControl, EverySignalThatEndsTheToolGivesTheTerminalBackFirst) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  const std::vector<int> ending = signals_that_end_a_process();
  for (const int expected : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGPWR,
                             SIGIO, SIGSYS, SIGABRT, SIGXFSZ, SIGSEGV, SIGBUS,
                             SIGTRAP, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX})
    ASSERT_NE(std::find(ending.begin(), ending.end(), expected), ending.end())
        << signal_name(expected) << " did not end a process here";
  // A launcher or an emulator gets the signal first, and some it keeps for
  // itself: valgrind SIGTRAP, SIGSTKFLT, SIGSYS and SIGRTMAX, and it takes
  // the fault signals (SIGILL, SIGFPE, SIGSEGV, SIGBUS) for faults of its
  // own, at times without ending; which ones an emulator keeps (qemu-user's
  // real-time signals, and SIGABRT in later ones) the probe finds. Those are
  // left to the runs without one.
  std::vector<int> kept_by_valgrind = {SIGTRAP, SIGSYS, SIGILL,  SIGFPE,
                                       SIGSEGV, SIGBUS, SIGRTMAX};
#if defined(SIGSTKFLT)
  kept_by_valgrind.push_back(SIGSTKFLT);
#endif
  const bool under_valgrind =
      std::string(OWN_TOOL_LAUNCHER).find("valgrind") != std::string::npos;
  std::string left_out;
  for (const int number : ending) {
    const bool kept_by_the_launcher =
        under_valgrind &&
        std::find(kept_by_valgrind.begin(), kept_by_valgrind.end(), number) !=
            kept_by_valgrind.end();
    if (kept_by_the_launcher ||
        (!tool_launcher().empty() &&
         !handled_as_the_tool_does_under_the_launcher(number, folder))) {
      left_out += " " + signal_name(number);
      continue;
    }
    SCOPED_TRACE(signal_name(number));
    start_waiting(true, {}, true,
                  {"/bin/sh", "-c", "ulimit -c 0 && exec \"$@\"", "sh"});
    ASSERT_EQ(kill(waiting.job.tool.pid, number), 0);
    const int change = next_change(waiting.job, 20000);
    EXPECT_TRUE(WIFSIGNALED(change) && WTERMSIG(change) == number) << change;
    EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
    end_case();
  }
  if (!left_out.empty())
    std::cout << "left out under the launcher, which keeps them:" << left_out
              << "\n";
}

// Stopped and continued twice, the tool leaves the terminal as it found it
// at each stop, and waits on in its one-key mode: stopped by a signal sent,
// or by the terminal's stop key (Ctrl-Z) typed, which stays the stop key
// during the wait.
TEST_F(JobControl,
       AStoppedToolLeavesTheTerminalAsItWasAndWaitsOnWhenContinued) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  SKIP_UNDER_LAUNCHER("a launcher such as valgrind does not stop on SIGTSTP");
  struct stop_case {
    int number;
    const char *name;
    bool typed; // the stop key, not a signal sent
  };
  const stop_case stopping[] = {{SIGTSTP, "SIGTSTP", false},
                                {SIGTSTP, "Ctrl-Z typed", true},
                                {SIGTTIN, "SIGTTIN", false},
                                {SIGTTOU, "SIGTTOU", false}};
  for (const stop_case &sig : stopping) {
    SCOPED_TRACE(sig.name);
    start_waiting();
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE("stop " + std::to_string(round));
      if (sig.typed) {
        type(std::string(1, static_cast<char>(waiting.before.c_cc[VSUSP])));
      } else {
        ASSERT_EQ(kill(waiting.job.tool.pid, sig.number), 0);
      }
      const int stopped = next_change(waiting.job, 20000);
      EXPECT_TRUE(WIFSTOPPED(stopped) && WSTOPSIG(stopped) == sig.number)
          << stopped;
      EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
      continue_in_foreground(waiting.job);
      EXPECT_TRUE(WIFCONTINUED(next_change(waiting.job, 20000)));
      EXPECT_TRUE(in_key_mode(waiting.tty));
    }
    type("k");
    expect_ended_by_key();
    EXPECT_EQ(left_on_terminal(), "") << "the key was echoed or left";
    stop_waiting();
  }
}

// Killed (kill %1) while away from the terminal, however it went away, the
// tool leaves the settings that the shell has set since: stopped by Ctrl-Z
// and continued in the background (bg), where its next read stops it
// again; started in the background (&), so that it never owned the
// terminal, and stopped at its first read; or stopped by SIGSTOP, which it
// cannot see.
TEST_F(JobControl, KillingAJobAwayFromTheTerminalLeavesTheShellsSettings) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  SKIP_UNDER_LAUNCHER("a launcher such as valgrind does not stop on SIGTSTP or "
                      "SIGTTIN, nor always pass SIGCONT on to the tool");
  struct away_case {
    const char *how;
    bool in_foreground;
    std::function<termios()> go_away; // gives the shell's settings
  };
  const away_case cases[] = {
      {"Ctrl-Z and bg", true,
       [this] {
         const termios shell = stop_and_send_to_background();
         EXPECT_TRUE(same_settings(settings_of(waiting.tty), shell));
         return shell;
       }},
      {"started with &", false,
       [this] {
         const int stopped = next_change(waiting.job, 20000);
         EXPECT_TRUE(WIFSTOPPED(stopped) && WSTOPSIG(stopped) == SIGTTIN)
             << stopped;
         EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
         return set_shell_settings();
       }},
      {"SIGSTOP", true,
       [this] {
         stop_with(SIGSTOP);
         return set_shell_settings();
       }},
  };
  for (const away_case &c : cases) {
    SCOPED_TRACE(c.how);
    start_waiting(c.in_foreground);
    expect_killing_leaves(c.go_away());
    end_case();
  }
}

// Brought back with fg, the tool takes the terminal as the shell left it,
// and gives back just that.
TEST_F(JobControl, AJobBroughtBackToTheForegroundGivesBackWhatItFoundThen) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  SKIP_UNDER_LAUNCHER("a launcher such as valgrind does not stop on SIGTSTP");
  start_waiting();
  const termios shell = stop_and_send_to_background();
  bring_back_to_the_foreground();
  type("k");
  const int change = next_change(waiting.job, 20000);
  EXPECT_TRUE(WIFEXITED(change) && WEXITSTATUS(change) == 66) << change;
  EXPECT_TRUE(same_settings(settings_of(waiting.tty), shell));
}

// SIGSTOP cannot be caught; the shell sets the terminal to its own mode
// while the job is stopped, and SIGCONT brings the one-key mode back, with
// the report shown again: also where standard input is the terminal
// read-only, and the report shows through a descriptor of the tool's own.
TEST_F(JobControl, AfterSigstopSigcontPutsTheOneKeyModeBack) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  SKIP_UNDER_LAUNCHER("valgrind does not always pass SIGCONT on to the tool");
  for (const char *script : {"exec \"$@\"", "exec \"$@\" < \"$(tty)\""}) {
    SCOPED_TRACE(script);
    start_waiting(true, {}, true, {"/bin/sh", "-c", script, "sh"});
    stop_with(SIGSTOP);
    ASSERT_EQ(tcsetattr(waiting.tty.device, TCSANOW, &waiting.before), 0);
    bring_back_to_the_foreground();
    type("k");
    expect_ended_by_key();
    EXPECT_EQ(read_bytes(waiting.job.tool.output, 4096, 1000), "")
        << "the report went into its stream again";
    end_case();
  }
}

// While the tool is stopped by SIGSTOP, which it cannot see, the shell
// changes one field of the terminal's settings, or none. Continued, the tool
// takes the terminal anew when anything differs from its own one-key
// settings, and then gives back what it found; when nothing does, it gives
// back what it found at the start.
TEST_F(JobControl, ASettingChangedDuringAStopIsWhatTheToolGivesBack) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal and a preloaded library");
  SKIP_UNDER_LAUNCHER("the calls counted must be the tool's");
  struct field_change {
    const char *name;
    void (*change)(termios &);
  };
  const field_change changes[] = {
      {"nothing", [](termios &) {}},
      {"c_iflag: ICRNL off", [](termios &t) { t.c_iflag &= ~tcflag_t{ICRNL}; }},
      {"c_iflag: INLCR on", [](termios &t) { t.c_iflag |= INLCR; }},
      {"c_oflag: ONLCR off", [](termios &t) { t.c_oflag &= ~tcflag_t{ONLCR}; }},
      {"c_oflag: OCRNL on", [](termios &t) { t.c_oflag |= OCRNL; }},
      {"c_cflag: HUPCL on", [](termios &t) { t.c_cflag |= HUPCL; }},
      {"c_cflag: CLOCAL on", [](termios &t) { t.c_cflag |= CLOCAL; }},
      {"c_cflag: speed down to 9600",
       [](termios &t) {
         (void)cfsetispeed(&t, B9600);
         (void)cfsetospeed(&t, B9600);
       }},
      {"c_lflag: ECHOE off", [](termios &t) { t.c_lflag &= ~tcflag_t{ECHOE}; }},
      {"c_lflag: ECHO on", [](termios &t) { t.c_lflag |= ECHO; }},
      {"c_cc[VINTR] up", [](termios &t) { t.c_cc[VINTR] = 'I'; }},
      {"c_cc[VINTR] down", [](termios &t) { t.c_cc[VINTR] = 1; }},
      {"c_cc[VEOL2]", [](termios &t) { t.c_cc[VEOL2] = 'E'; }},
      {"c_cc[VMIN]", [](termios &t) { t.c_cc[VMIN] = 2; }},
      {"c_cc[VTIME]", [](termios &t) { t.c_cc[VTIME] = 5; }},
  };
  for (const field_change &c : changes) {
    SCOPED_TRACE(c.name);
    const bool unchanged = c.change == changes[0].change;
    // The tool's terminal calls are logged. The first taking of the terminal
    // is whole at the third tcgetattr (is it a terminal, what is set, what
    // the terminal made of the tool's settings); a taking anew is the second
    // tcsetattr.
    start_waiting(true,
                  fault_environment(folder, {"SHIFTTOOLS_DELAY_TCSETATTR_MS=0",
                                             "SHIFTTOOLS_NOTE_TCGETATTR=1"}));
    ASSERT_TRUE(faults_reach("tcgetattr", 3));
    stop_with(SIGSTOP);
    const termios key_mode = settings_of(waiting.tty);
    termios changed = key_mode;
    c.change(changed);
    ASSERT_EQ(tcsetattr(waiting.tty.device, TCSANOW, &changed), 0);
    const termios shell = settings_of(waiting.tty);
    ASSERT_EQ(same_settings(shell, key_mode), unchanged)
        << "the terminal did not take the change";
    continue_in_foreground(waiting.job);
    EXPECT_TRUE(WIFCONTINUED(next_change(waiting.job, 20000)));
    // Taken anew, the terminal gets its second tcsetattr: the count times
    // the step, and what follows is what the user sees.
    if (!unchanged)
      static_cast<void>(faults_reach("tcsetattr delayed", 2));
    EXPECT_TRUE(in_key_mode(waiting.tty));
    type("k");
    const int change = next_change(waiting.job, 20000);
    EXPECT_TRUE(WIFEXITED(change) && WEXITSTATUS(change) == 66) << change;
    const termios expected = unchanged ? waiting.before : shell;
    EXPECT_TRUE(same_settings(settings_of(waiting.tty), expected));
    end_case();
  }
}

// A key typed for the shell while the job was away is not the tool's:
// brought back with fg, the tool discards it and waits on. The job is away
// after SIGSTOP in the one-key mode and bg, where it meets the background at
// its next read (SIGTTIN); or after Ctrl-Z (SIGTSTP), which gives the
// terminal back, and the shell has put the job's one-key settings back in
// place for the fg, as a shell that keeps each job's settings does.
TEST_F(JobControl, AKeyTypedWhileTheJobWasAwayIsDiscardedAtFg) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  SKIP_UNDER_LAUNCHER("valgrind does not always pass SIGCONT on to the tool");
  for (const int away_by : {SIGSTOP, SIGTSTP}) {
    SCOPED_TRACE(away_by == SIGSTOP ? "SIGSTOP and bg" : "SIGTSTP");
    start_waiting();
    const termios key_mode = settings_of(waiting.tty);
    stop_with(away_by);
    if (away_by == SIGSTOP) {
      continue_in_background(waiting.job);
      if (!expect_stopped_by_its_next_read())
        return;
    } else {
      ASSERT_EQ(tcsetattr(waiting.tty.device, TCSANOW, &key_mode), 0);
    }
    type("x");
    continue_in_foreground(waiting.job);
    EXPECT_TRUE(WIFCONTINUED(next_change(waiting.job, 20000)));
    EXPECT_TRUE(still_waiting())
        << "the key typed for the shell ended the wait";
    EXPECT_TRUE(in_key_mode(waiting.tty));
    type("k");
    const int change = next_change(waiting.job, 20000);
    EXPECT_TRUE(WIFEXITED(change) && WEXITSTATUS(change) == 66) << change;
    end_case();
  }
}

// Stopped, then continued in the background while a newer job holds the
// terminal, the tool is not in the foreground: it leaves the newer job's
// typed-ahead text and the settings alone, and stops at its next read.
TEST_F(JobControl, AJobContinuedBehindANewerOneLeavesItsTypedText) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  SKIP_UNDER_LAUNCHER("a launcher such as valgrind does not stop on SIGTSTP");
  start_waiting();
  stop_with(SIGTSTP);
  start_a_newer_job(waiting.job);
  type("abc");
  continue_in_background(waiting.job);
  expect_stopped_by_its_next_read();
  // The terminal echoed what was typed, and shows nothing of the tool's.
  EXPECT_EQ(screen_shows(waiting.tty, "never", 300), "abc");
  EXPECT_EQ(left_on_terminal(), "abc");
  EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
}

// The tool leads a session of its own, so its process group is orphaned:
// the kernel drops a stop signal sent to it. The tool gives the terminal
// back, is not stopped, and takes it again at once: it stays in its one-key
// mode, and a key still ends the wait.
TEST_F(JobControl, AStopSignalToAnOrphanedJobKeepsTheOneKeyMode) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal and a preloaded library");
  SKIP_UNDER_LAUNCHER("the calls counted must be the tool's");
  const terminal tty = open_terminal();
  ASSERT_GE(tty.device, 0);
  waiting.tty = tty;
  waiting.before = settings_of(tty);
  const started_tool tool = start_tool(
      tool_command("pairshift", missing_input_args), folder, tty.device,
      {true, false,
       fault_environment(folder, {"SHIFTTOOLS_DELAY_TCSETATTR_MS=1"})});
  const std::string shown = read_output_until(tool, prompt, 20000);
  EXPECT_EQ(shown, missing_input_text);
  ASSERT_TRUE(faults_reach("tcsetattr delayed", 1));
  ASSERT_EQ(kill(tool.pid, SIGTSTP), 0);
  // Given back and taken again: the third tcsetattr times the step.
  static_cast<void>(faults_reach("tcsetattr delayed", 3));
  EXPECT_TRUE(in_key_mode(tty));
  EXPECT_TRUE(still_running_after(tool, 100)) << "the stop ended the tool";
  type("k");
  EXPECT_EQ(finish_tool(tool, shown, 20000).status, 66);
  EXPECT_TRUE(same_settings(settings_of(tty), waiting.before));
}

// In bash, a loop of runs that fail and wait ends at the first Ctrl-C: the
// tool dies of SIGINT, and bash, which waited for it, stops the loop; no
// second run starts. (dash dies of its own SIGINT, whatever the tool does.)
TEST_F(JobControl, CtrlCAtTheWaitStopsTheLoopOfRunsInBash) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  if (access("/bin/bash", X_OK) != 0)
    GTEST_SKIP() << "no /bin/bash";
  start_waiting(true, {}, true,
                {"/bin/bash", "-c",
                 "for run in 1 2; do \"$@\"; echo \"ended with $?\"; done",
                 "bash"});
  type(std::string(1, static_cast<char>(waiting.before.c_cc[VINTR])));
  const int change = next_change(waiting.job, 20000);
  EXPECT_TRUE(WIFSIGNALED(change) && WTERMSIG(change) == SIGINT)
      << "the loop went on: " << change;
  EXPECT_EQ(read_bytes(waiting.job.tool.output, 4096, 100, &waiting.job.tool),
            "")
      << "a second run started";
  EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
}

// Started with SIGHUP ignored, as under nohup, the tool keeps it ignored.
TEST_F(JobControl, ASignalIgnoredAtTheStartStaysIgnored) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  start_waiting(true, {}, true,
                {"/bin/sh", "-c", "trap '' HUP && exec \"$@\"", "sh"});
  // /proc shows a launcher's own handling of signals, not the tool's.
  unsigned long long ignored = 0;
  unsigned long long caught = 0;
  if (tool_launcher().empty()) {
    ASSERT_TRUE(signal_set(waiting.job.tool.pid, "SigIgn", ignored));
    ASSERT_TRUE(signal_set(waiting.job.tool.pid, "SigCgt", caught));
    EXPECT_FALSE(in_set(caught, SIGHUP)) << "the tool catches SIGHUP";
    ASSERT_TRUE(in_set(ignored, SIGHUP)) << "the shell did not ignore SIGHUP";
  }
  ASSERT_EQ(kill(waiting.job.tool.pid, SIGHUP), 0);
  EXPECT_TRUE(still_waiting()) << "the ignored SIGHUP ended the tool";
  EXPECT_TRUE(in_key_mode(waiting.tty));
  type("k");
  expect_ended_by_key();
}

// Each tcsetattr of the tool returns late, and a signal comes while the
// tool first takes the terminal, or while it gives the terminal back: in the
// handler of an ending signal, or as it leaves the wait after a key. The
// handled signals wait for each other and for the taking, so the terminal
// is given back once, as it was, and the first end stands: the signal that
// had come, or the key (a SIGHUP that comes after it ends the tool as it
// would without a wait).
TEST_F(JobControl, ASignalDuringTheRestoreChangesNeitherTheTerminalNorTheEnd) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal and a preloaded library");
  SKIP_UNDER_LAUNCHER("the delays must be in the tool's own calls");
  struct race_case {
    const char *name;
    int ending; // a signal, 0 for a key, or -1: racing with the first taking
    int racing;
    int status; // the exit status, or minus the signal that ends the tool
  };
  const race_case cases[] = {
      {"SIGHUP while the terminal is first taken", -1, SIGHUP, -SIGHUP},
      {"SIGHUP in SIGTERM's handler", SIGTERM, SIGHUP, -SIGTERM},
      {"SIGCONT in SIGTERM's handler", SIGTERM, SIGCONT, -SIGTERM},
      {"SIGCONT after the key", 0, SIGCONT, 66},
      {"SIGHUP after the key", 0, SIGHUP, -SIGHUP},
  };
  for (const race_case &c : cases) {
    SCOPED_TRACE(c.name);
    start_waiting(
        true, fault_environment(folder, {"SHIFTTOOLS_DELAY_TCSETATTR_MS=300"}));
    ASSERT_TRUE(faults_reach("tcsetattr delayed", 1));
    if (c.ending > 0) {
      ASSERT_EQ(kill(waiting.job.tool.pid, c.ending), 0);
    } else if (c.ending == 0) {
      type("k");
    }
    if (c.ending >= 0) {
      ASSERT_TRUE(faults_reach("tcsetattr delayed", 2));
    }
    ASSERT_EQ(kill(waiting.job.tool.pid, c.racing), 0);
    int change = next_change(waiting.job, 20000);
    while (WIFCONTINUED(change))
      change = next_change(waiting.job, 20000);
    const int status = WIFEXITED(change)     ? WEXITSTATUS(change)
                       : WIFSIGNALED(change) ? -WTERMSIG(change)
                                             : status_timed_out;
    EXPECT_EQ(status, c.status);
    EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
    stop_waiting();
  }
}

// Continued in the foreground, the tool takes the terminal again; a second
// stop that comes meanwhile (Ctrl-Z pressed twice, a busy machine) waits
// for the taking, and then gives the terminal back as it was. Each
// tcsetattr returns late, and the stop comes while the taking's is held.
TEST_F(JobControl, AStopWhileTheTerminalIsTakenAgainGivesItBackAsItWas) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal and a preloaded library");
  SKIP_UNDER_LAUNCHER("the delays must be in the tool's own calls");
  start_waiting(
      true, fault_environment(folder, {"SHIFTTOOLS_DELAY_TCSETATTR_MS=300"}));
  // Taken, then given back at the stop.
  ASSERT_TRUE(faults_reach("tcsetattr delayed", 1));
  stop_with(SIGTSTP);
  EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
  continue_in_foreground(waiting.job);
  EXPECT_TRUE(WIFCONTINUED(next_change(waiting.job, 20000)));
  // Taken again: the stop comes while that tcsetattr is held.
  ASSERT_TRUE(faults_reach("tcsetattr delayed", 3));
  stop_with(SIGTSTP);
  EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before))
      << "the stop cut the taking short, and the one-key mode stayed";
  continue_in_foreground(waiting.job);
  EXPECT_TRUE(WIFCONTINUED(next_change(waiting.job, 20000)));
  EXPECT_TRUE(in_key_mode(waiting.tty));
  type("k");
  expect_ended_by_key();
}

// A handler of SIGTERM that the tool had before the wait (here set by the
// preloaded library) is not what SIGTERM meets during the wait: the tool
// gives the terminal back and dies by the signal.
TEST_F(JobControl, ASigtermHandlerFromBeforeTheWaitDoesNotKeepTheToolAlive) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal and a preloaded library");
  start_waiting(true, fault_environment(folder, {"SHIFTTOOLS_CATCH_SIGNALS=" +
                                                 std::to_string(SIGTERM)}));
  ASSERT_TRUE(made_fault(folder, "handlers set"));
  ASSERT_EQ(kill(waiting.job.tool.pid, SIGTERM), 0);
  const int change = next_change(waiting.job, 20000);
  EXPECT_TRUE(WIFSIGNALED(change) && WTERMSIG(change) == SIGTERM) << change;
  EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
  EXPECT_EQ(
      faults_made(folder, "signal " + std::to_string(SIGTERM) + " caught"), 0);
}

// Once a key ends the wait, the handlers that the tool had before it are in
// place again: those of the signals that the wait catches, from the first
// to the last real-time one, and those of the signals that it leaves alone.
// Each signal sent while the tool exits is noted by its handler, and the
// tool still ends with the report's status.
TEST_F(JobControl, TheHandlersFromBeforeTheWaitAreInPlaceAfterIt) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal and a preloaded library");
  SKIP_UNDER_LAUNCHER("the signal numbers must be the tool's system's");
  const int signals[] = {SIGHUP, SIGTERM, SIGRTMAX, SIGWINCH, SIGCHLD, SIGURG};
  std::string numbers;
  for (const int number : signals)
    numbers += std::to_string(number) + " ";
  start_waiting(
      true, fault_environment(folder, {"SHIFTTOOLS_CATCH_SIGNALS=" + numbers,
                                       "SHIFTTOOLS_DELAY_EXIT_MS=1000"}));
  ASSERT_TRUE(made_fault(folder, "handlers set"));
  type("k");
  ASSERT_TRUE(faults_reach("exit delayed", 1));
  for (const int number : signals) {
    SCOPED_TRACE(signal_name(number));
    ASSERT_EQ(kill(waiting.job.tool.pid, number), 0);
    EXPECT_TRUE(
        faults_reach("signal " + std::to_string(number) + " caught", 1));
  }
  expect_ended_by_key();
}

// The tool ends with the signal mask it started with: exit waits, and the
// mask is looked at meanwhile.
TEST_F(JobControl, TheSignalMaskAtTheEndIsTheOneAtTheStart) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal and a preloaded library");
  SKIP_UNDER_LAUNCHER("the mask must be the tool's own");
  unsigned long long at_start = 0;
  ASSERT_TRUE(signal_set(getpid(), "SigBlk", at_start));
  start_waiting(true,
                fault_environment(folder, {"SHIFTTOOLS_DELAY_EXIT_MS=300"}));
  type("k");
  ASSERT_TRUE(faults_reach("exit delayed", 1));
  unsigned long long at_exit = 0;
  ASSERT_TRUE(signal_set(waiting.job.tool.pid, "SigBlk", at_exit));
  EXPECT_EQ(at_exit, at_start) << std::hex << at_exit << " blocked";
  expect_ended_by_key();
}

// With the terminal's output held (tcflow TCOOFF: Ctrl-S in a shell that
// keeps flow control on), a stop and a continue in the foreground make the
// tool show its report again, in a write that waits for the output to go
// on. Ctrl-C still ends the tool, by SIGINT, with the terminal as it was.
TEST_F(JobControl, CtrlCEndsARunWhoseReportWaitsForHeldOutput) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  SKIP_UNDER_LAUNCHER("a launcher such as valgrind does not stop on SIGTSTP");
  start_waiting();
  stop_with(SIGTSTP);
  ASSERT_EQ(tcflow(waiting.tty.device, TCOOFF), 0);
  continue_in_foreground(waiting.job);
  EXPECT_TRUE(WIFCONTINUED(next_change(waiting.job, 20000)));
  // A tool of another machine tells its calls by other numbers.
  if (tools_run_natively()) {
    EXPECT_TRUE(until_in_system_call(waiting.job.tool.pid, SYS_write, 20000))
        << "the report is not held in its write";
  }
  EXPECT_EQ(screen_shows(waiting.tty, "never", 300), "");
  type(std::string(1, static_cast<char>(waiting.before.c_cc[VINTR])));
  const int change = next_change(waiting.job, 20000);
  EXPECT_TRUE(WIFSIGNALED(change) && WTERMSIG(change) == SIGINT) << change;
  ASSERT_EQ(tcflow(waiting.tty.device, TCOON), 0);
  EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
}

// A continue that comes while the tool acts on a stop (the terminal given
// back, each tcsetattr held 300 ms) cancels that stop: the tool never stops,
// takes the terminal again, and a key ends it. The job keeps the
// terminal's foreground, as no shell saw a stop.
TEST_F(JobControl, AContinueThatComesAsTheToolStopsCancelsTheStop) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal and a preloaded library");
  SKIP_UNDER_LAUNCHER("the delays must be in the tool's own calls");
  foreground_kept = true;
  start_waiting(
      true, fault_environment(folder, {"SHIFTTOOLS_DELAY_TCSETATTR_MS=300"}));
  ASSERT_TRUE(faults_reach("tcsetattr delayed", 1));
  ASSERT_EQ(kill(waiting.job.tool.pid, SIGTSTP), 0);
  ASSERT_TRUE(faults_reach("tcsetattr delayed", 2));
  ASSERT_EQ(kill(waiting.job.tool.pid, SIGCONT), 0);
  ASSERT_TRUE(faults_reach("tcsetattr delayed", 3));
  int change = next_change(waiting.job, 1000);
  while (WIFCONTINUED(change))
    change = next_change(waiting.job, 1000);
  EXPECT_EQ(change, -1) << "the tool stopped all the same";
  EXPECT_NE(process_state(waiting.job.tool.pid), 'T');
  ASSERT_TRUE(in_key_mode(waiting.tty));
  type("k");
  expect_ended_by_key();
}

// Stops and continues sent back to back, many times over (a script's kill
// -TSTP and kill -CONT, a busy machine), then a continue as fg sends it: the
// run waits on in its one-key mode, and a key ends it, with the terminal as
// it was. (A continue that comes in the instant between the tool's last
// look for one and its own stop is lost, as for any program that stops
// itself: the stop discards it. The last continue here makes up for one.)
TEST_F(JobControl, StopsAndContinuesBackToBackLeaveTheRunWaiting) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  SKIP_UNDER_LAUNCHER("a launcher such as valgrind does not stop on SIGTSTP");
  foreground_kept = true;
  start_waiting();
  for (int pair = 0; pair < 1000; ++pair) {
    ASSERT_EQ(kill(waiting.job.tool.pid, SIGTSTP), 0);
    ASSERT_EQ(kill(waiting.job.tool.pid, SIGCONT), 0);
  }
  // The leader reports every stop and continue that the tool went through.
  while (next_change(waiting.job, 300) != -1) {
  }
  ASSERT_EQ(kill(waiting.job.tool.pid, SIGCONT), 0);
  while (next_change(waiting.job, 300) != -1) {
  }
  ASSERT_TRUE(in_key_mode(waiting.tty));
  type("k");
  expect_ended_by_key();
}

// When the shell that leads the terminal's session goes, the terminal is
// no one's controlling terminal any more, and the tool gives its settings
// back all the same: at a key, with SIGHUP ignored as under nohup, or at the
// SIGHUP that the kernel sends the job.
TEST_F(JobControl, TheSessionLeaderGoneTheSettingsComeBack) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  for (const bool hang_up_ignored : {true, false}) {
    SCOPED_TRACE(hang_up_ignored ? "SIGHUP ignored" : "SIGHUP");
    start_waiting(
        true, {}, true,
        {"/bin/sh", "-c",
         hang_up_ignored ? "trap '' HUP && exec \"$@\"" : "exec \"$@\"", "sh"});
    const pid_t tool = waiting.job.tool.pid;
    ASSERT_EQ(kill(waiting.job.leader, SIGKILL), 0);
    if (hang_up_ignored) {
      EXPECT_TRUE(still_running_after({tool, -1}, 300));
      type("k");
    }
    // The tool is no child of the test's: its end shows in /proc.
    EXPECT_TRUE(until_state(tool, "Z?", 20000));
    EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
    end_case();
  }
}

// Under `stty tostop`, a run in the background stops before its report
// reaches the terminal, as any program's output to it does; its stream (a
// pipe here) has the report all the same. Brought to the foreground (fg),
// it shows the report there, once, and a key ends it.
TEST_F(JobControl, UnderTostopABackgroundRunStopsBeforeItsReportShows) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  SKIP_UNDER_LAUNCHER("a launcher such as valgrind does not stop on SIGTTOU");
  open_odd_terminal();
  termios tostop = waiting.before;
  tostop.c_lflag |= TOSTOP;
  ASSERT_EQ(tcsetattr(waiting.tty.device, TCSANOW, &tostop), 0);
  waiting.before = settings_of(waiting.tty);
  waiting.job =
      start_terminal_job(tool_command("pairshift", missing_input_args), folder,
                         waiting.tty, false);
  started = true;
  ASSERT_GT(waiting.job.tool.pid, 0);
  EXPECT_EQ(read_output_until(waiting.job.tool, prompt, 20000),
            missing_input_text);
  const int stopped = next_change(waiting.job, 20000);
  EXPECT_TRUE(WIFSTOPPED(stopped) && WSTOPSIG(stopped) == SIGTTOU) << stopped;
  EXPECT_EQ(screen_shows(waiting.tty, "never", 300), "");
  continue_in_foreground(waiting.job);
  EXPECT_TRUE(WIFCONTINUED(next_change(waiting.job, 20000)));
  const std::string shown = as_shown(missing_input_text);
  EXPECT_EQ(screen_shows(waiting.tty, shown, 20000), shown);
  ASSERT_TRUE(in_key_mode(waiting.tty));
  type("k");
  expect_ended_by_key();
  EXPECT_EQ(read_bytes(waiting.tty.controller, 4096, 100), "")
      << "the report showed twice";
}

} // namespace
