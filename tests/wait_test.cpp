// The wait after a report, through pairshift and a missing input: on a
// terminal where the tool is a job of a session leader, as under a shell,
// and on pipes.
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

#include "tool_test.h"

namespace {

const std::string missing_input_text = input_message("missing.bin");

const std::vector<std::string> missing_input_args = {"0", "missing.bin",
                                                     "output.bin"};

// A report as a terminal shows it: each line feed made a carriage return
// and a line feed.
std::string as_shown(std::string report) {
  for (std::size_t at = report.find('\n'); at != std::string::npos;
       at = report.find('\n', at + 2))
    report.replace(at, 1, "\r\n");
  return report;
}

// What the terminal's screen shows within timeout_ms: read until text has
// come, or the time is up.
std::string screen_shows(const terminal &tty, const std::string &text,
                         int timeout_ms) {
  std::string shown;
  for (int waited = 0;
       shown.find(text) == std::string::npos && waited < timeout_ms;
       waited += 10)
    shown += read_bytes(tty.controller, 4096, 10);
  return shown;
}

// A job waiting for a key on a terminal whose settings are not the
// defaults, so that a tool that restored fixed values would be caught.
struct waiting_job {
  terminal tty;
  termios before;
  terminal_job job;
};

termios settings_of(const terminal &tty) {
  termios settings{};
  EXPECT_EQ(tcgetattr(tty.device, &settings), 0);
  return settings;
}

// Waits until the tool has put the terminal in its one-key mode: a read
// waits for one byte, however long, and the interrupt, quit and stop keys
// are still signals.
bool in_key_mode(const terminal &tty) {
  for (int i = 0; i < 4000; ++i) {
    const termios now = settings_of(tty);
    if ((now.c_lflag & (ICANON | ECHO | IEXTEN)) == 0 &&
        (now.c_lflag & ISIG) != 0 && (now.c_iflag & IXON) == 0 &&
        now.c_cc[VMIN] == 1 && now.c_cc[VTIME] == 0)
      return true;
    usleep(1000);
  }
  return false;
}

// The cases on a pseudo-terminal, skipped where none opens.
class OnTerminal : public ToolTest {
protected:
  void SetUp() override {
    ToolTest::SetUp();
    SKIP_WITHOUT_TERMINAL();
  }
};

class WaitForKey : public OnTerminal {
protected:
  void TearDown() override {
    stop_waiting();
    if (waiting.tty.controller >= 0)
      close_terminal(waiting.tty);
    OnTerminal::TearDown();
  }

  // Ends the job, if there is one, so that the next case can start its own.
  void stop_waiting() {
    if (started)
      end_terminal_job(waiting.job);
    started = false;
  }

  // Ends this case's job and closes its terminal, so that the next case of
  // a table starts with a terminal of its own.
  void end_case() {
    stop_waiting();
    close_terminal(waiting.tty);
    waiting.tty = {-1, -1};
  }

  // Opens the terminal; what is typed before start_waiting is typed ahead.
  // Out of line mode, its reads would end after 0.2 s without a byte.
  void open_odd_terminal() {
    waiting.tty = open_terminal();
    ASSERT_GE(waiting.tty.device, 0);
    termios odd = settings_of(waiting.tty);
    odd.c_cc[VERASE] = '\b';
    odd.c_cc[VMIN] = 0;
    odd.c_cc[VTIME] = 2;
    odd.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    odd.c_iflag |= IXANY;
    ASSERT_EQ(tcsetattr(waiting.tty.device, TCSANOW, &odd), 0);
    waiting.before = settings_of(waiting.tty);
  }

  // The tool has shown its message and waits: in the foreground, in its
  // one-key mode unless told otherwise. The command starts with prefix, and
  // the environment has these words added.
  void start_waiting(bool in_foreground = true,
                     const std::vector<std::string> &environment = {},
                     bool in_key_mode_then = true,
                     std::vector<std::string> prefix = {}) {
    if (waiting.tty.controller < 0)
      open_odd_terminal();
    for (const std::string &word :
         tool_command("pairshift", missing_input_args))
      prefix.push_back(word);
    waiting.job = start_terminal_job(prefix, folder, waiting.tty, in_foreground,
                                     {false, false, environment});
    started = true;
    ASSERT_GT(waiting.job.tool.pid, 0);
    // Without the message there is no wait to test. It shows on the
    // terminal as well, for standard output is a pipe (behind what was
    // echoed before, or shown by an earlier case).
    ASSERT_EQ(read_output_until(waiting.job.tool, prompt, 20000),
              missing_input_text);
    ASSERT_NE(screen_shows(waiting.tty, as_shown(missing_input_text), 20000)
                  .find(as_shown(missing_input_text)),
              std::string::npos);
    if (in_foreground && in_key_mode_then) {
      ASSERT_TRUE(in_key_mode(waiting.tty));
    }
  }

  // Waits until the fault library has made the fault this many times.
  ::testing::AssertionResult faults_reach(const std::string &fault, int count) {
    for (int i = 0; i < 4000; ++i) {
      if (faults_made(folder, fault) >= count)
        return ::testing::AssertionSuccess();
      usleep(1000);
    }
    return ::testing::AssertionFailure()
           << "the fault library made \"" << fault << "\" "
           << faults_made(folder, fault) << " times, not " << count
           << " (-1: it was not loaded)";
  }

  // What the shell does with the terminal while the job is stopped or in
  // the background: settings of its own, unlike the tool's and the first.
  termios set_shell_settings() {
    termios shell = waiting.before;
    shell.c_cc[VKILL] = 'K';
    shell.c_lflag &= ~static_cast<tcflag_t>(ECHOE);
    EXPECT_EQ(tcsetattr(waiting.tty.device, TCSANOW, &shell), 0);
    return settings_of(waiting.tty);
  }

  // Ctrl-Z, the shell's own settings, then bg: the tool's next read stops
  // it. Gives the shell's settings.
  termios stop_and_send_to_background() {
    stop_with(SIGTSTP);
    const termios shell = set_shell_settings();
    continue_in_background(waiting.job);
    expect_stopped_by_its_next_read();
    return shell;
  }

  // Continued in the background, the tool is stopped by SIGTTIN at its next
  // read. The leader may see only the stop: when the tool stops again before
  // the leader's waitpid, the kernel keeps the stop and drops the continue.
  bool expect_stopped_by_its_next_read() {
    int change = next_change(waiting.job, 20000);
    if (WIFCONTINUED(change))
      change = next_change(waiting.job, 20000);
    const bool stopped = WIFSTOPPED(change) && WSTOPSIG(change) == SIGTTIN;
    EXPECT_TRUE(stopped) << change;
    return stopped;
  }

  // The signal stops the job.
  void stop_with(int signal_number) {
    ASSERT_EQ(kill(waiting.job.tool.pid, signal_number), 0);
    const int stopped = next_change(waiting.job, 20000);
    EXPECT_TRUE(WIFSTOPPED(stopped) && WSTOPSIG(stopped) == signal_number)
        << stopped;
  }

  // kill %1 leaves the shell's settings as the shell set them.
  void expect_killing_leaves(const termios &shell) {
    kill_job();
    EXPECT_TRUE(same_settings(settings_of(waiting.tty), shell))
        << "the tool wrote settings into the shell's terminal";
  }

  // kill %1 on a stopped job: SIGTERM, then SIGCONT so that it takes it.
  void kill_job() {
    ASSERT_EQ(kill(waiting.job.tool.pid, SIGTERM), 0);
    ASSERT_EQ(kill(waiting.job.tool.pid, SIGCONT), 0);
    int change = next_change(waiting.job, 20000);
    while (WIFCONTINUED(change))
      change = next_change(waiting.job, 20000);
    EXPECT_TRUE(WIFSIGNALED(change) && WTERMSIG(change) == SIGTERM) << change;
  }

  void type(const std::string &keys) {
    ASSERT_EQ(write(waiting.tty.controller, keys.data(), keys.size()),
              static_cast<ssize_t>(keys.size()));
  }

  // The tool ends with the status of its report, and gives the terminal its
  // settings back.
  void expect_ended_by_key() {
    const int change = next_change(waiting.job, 20000);
    EXPECT_TRUE(WIFEXITED(change) && WEXITSTATUS(change) == 66) << change;
    EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
  }

  bool still_waiting() { return next_change(waiting.job, 300) == -1; }

  // What is left to read on the terminal, in any mode, which then gets its
  // settings back.
  std::string left_on_terminal() {
    const termios settings = settings_of(waiting.tty);
    termios raw = settings;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    EXPECT_EQ(tcsetattr(waiting.tty.device, TCSANOW, &raw), 0);
    char left[64];
    const ssize_t got = read(waiting.tty.device, left, sizeof left);
    EXPECT_EQ(tcsetattr(waiting.tty.device, TCSANOW, &settings), 0);
    return got > 0 ? std::string(left, static_cast<std::size_t>(got)) : "";
  }

  waiting_job waiting{{-1, -1}, {}, {}};
  bool started = false;
};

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
TEST_F(WaitForKey, EverySignalThatEndsTheToolGivesTheTerminalBackFirst) {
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
TEST_F(WaitForKey,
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
TEST_F(WaitForKey, KillingAJobAwayFromTheTerminalLeavesTheShellsSettings) {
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
TEST_F(WaitForKey, AJobBroughtBackToTheForegroundGivesBackWhatItFoundThen) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  SKIP_UNDER_LAUNCHER("a launcher such as valgrind does not stop on SIGTSTP");
  start_waiting();
  const termios shell = stop_and_send_to_background();
  continue_in_foreground(waiting.job);
  EXPECT_TRUE(WIFCONTINUED(next_change(waiting.job, 20000)));
  ASSERT_TRUE(in_key_mode(waiting.tty));
  // Below what the shell printed, the report shows again: on the terminal
  // alone, never a second time into its stream.
  const std::string again = "\r\n" + as_shown(missing_input_text);
  EXPECT_EQ(screen_shows(waiting.tty, again, 20000), again);
  type("k");
  const int change = next_change(waiting.job, 20000);
  EXPECT_TRUE(WIFEXITED(change) && WEXITSTATUS(change) == 66) << change;
  EXPECT_TRUE(same_settings(settings_of(waiting.tty), shell));
}

// SIGSTOP cannot be caught; the shell sets the terminal to its own mode
// while the job is stopped, and SIGCONT brings the one-key mode back.
TEST_F(WaitForKey, AfterSigstopSigcontPutsTheOneKeyModeBack) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  SKIP_UNDER_LAUNCHER("valgrind does not always pass SIGCONT on to the tool");
  start_waiting();
  stop_with(SIGSTOP);
  ASSERT_EQ(tcsetattr(waiting.tty.device, TCSANOW, &waiting.before), 0);
  continue_in_foreground(waiting.job);
  EXPECT_TRUE(WIFCONTINUED(next_change(waiting.job, 20000)));
  EXPECT_TRUE(in_key_mode(waiting.tty));
  const std::string again = "\r\n" + as_shown(missing_input_text);
  EXPECT_EQ(screen_shows(waiting.tty, again, 20000), again);
  type("k");
  expect_ended_by_key();
  EXPECT_EQ(read_bytes(waiting.job.tool.output, 4096, 1000), "")
      << "the report went into its stream again";
}

// While the tool is stopped by SIGSTOP, which it cannot see, the shell
// changes one field of the terminal's settings, or none. Continued, the tool
// takes the terminal anew when anything differs from its own one-key
// settings, and then gives back what it found; when nothing does, it gives
// back what it found at the start.
TEST_F(WaitForKey, ASettingChangedDuringAStopIsWhatTheToolGivesBack) {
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
TEST_F(WaitForKey, AKeyTypedWhileTheJobWasAwayIsDiscardedAtFg) {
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
TEST_F(WaitForKey, AJobContinuedBehindANewerOneLeavesItsTypedText) {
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
TEST_F(WaitForKey, AStopSignalToAnOrphanedJobKeepsTheOneKeyMode) {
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

// Every key ends the wait, whole, and leaves nothing of itself on the
// terminal, whether its bytes come in one write or each 150 ms after the one
// before (a slow link, a busy machine): the tool tells a key by what its
// bytes are. What follows a key stays for the shell. The terminal's
// interrupt and quit keys are no keys: they end the tool by their signals,
// with the terminal given back.
TEST_F(WaitForKey, EveryKeyEndsTheWaitWholeHoweverItsBytesCome) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  struct key_case {
    const char *name;
    const char *typed;
    const char *left;
    int signal = 0; // that ends the tool, or 0 for the key's end
  };
  const std::string longer_than_a_key = "\x1b[" + std::string(31, '1') + "~";
  const key_case keys[] = {
      {"x", "x", ""},
      {"Enter", "\r", ""},
      {"Ctrl-C", "\x03", "", SIGINT},
      {"Ctrl-\\", "\x1c", "", SIGQUIT},
      // Flow control, and the two that BSD terminals take unless IEXTEN is
      // off.
      {"Ctrl-S", "\x13", ""},
      {"Ctrl-Q", "\x11", ""},
      {"Ctrl-V", "\x16", ""},
      {"Ctrl-O", "\x0f", ""},
      {"e acute", "\xc3\xa9", ""},
      {"pound", "\xc2\xa3", ""},
      {"euro", "\xe2\x82\xac", ""},
      {"em dash", "\xe2\x80\x94", ""},
      {"U+FFFD", "\xef\xbf\xbd", ""},
      {"a four-byte character", "\xf0\x9f\x98\x80", ""},
      {"Up", "\x1b[A", ""},
      {"F1", "\x1bOP", ""},
      {"F1 on the Linux console", "\x1b[[A", ""},
      {"F5", "\x1b[15~", ""},
      {"Ctrl-Up", "\x1b[1;5A", ""},
      {"Alt-x", "\x1bx", ""},
      // Told from the start of a sequence by the time nothing follows.
      {"a lone ESC", "\x1b", ""},
      // A terminal in Latin-1 sends e acute as what reads as a lead byte.
      {"e acute in Latin-1", "\xe9", ""},
      {"a lead byte and a letter that does not fit", "\xe2\x61", ""},
      {"x, then y for the shell", "xy", "y"},
      {"Up, then x for the shell", "\x1b[Ax", "x"},
      // A key ends at 32 bytes: the rest of a longer sequence is the shell's.
      {"a sequence past 32 bytes", longer_than_a_key.c_str(), "1~"},
  };
  for (const key_case &key : keys)
    for (const bool in_pieces : {false, true}) {
      // Past 32 bytes, the pieces would only take five seconds more.
      if (in_pieces && std::strlen(key.typed) > 8)
        continue;
      SCOPED_TRACE(std::string(key.name) + (in_pieces ? ", in pieces" : ""));
      // SIGQUIT dumps no core here.
      start_waiting(true, {}, true,
                    {"/bin/sh", "-c", "ulimit -c 0 && exec \"$@\"", "sh"});
      const std::string typed = key.typed;
      if (in_pieces) {
        for (std::size_t at = 0; at < typed.size(); ++at) {
          if (at > 0)
            usleep(150000);
          type(typed.substr(at, 1));
        }
      } else {
        type(typed);
      }
      if (key.signal != 0) {
        const int change = next_change(waiting.job, 20000);
        EXPECT_TRUE(WIFSIGNALED(change) && WTERMSIG(change) == key.signal)
            << change;
        EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
      } else {
        expect_ended_by_key();
      }
      EXPECT_EQ(left_on_terminal(), key.left);
      end_case();
    }
}

// In bash, a loop of runs that fail and wait ends at the first Ctrl-C: the
// tool dies of SIGINT, and bash, which waited for it, stops the loop; no
// second run starts. (dash dies of its own SIGINT, whatever the tool does.)
TEST_F(WaitForKey, CtrlCAtTheWaitStopsTheLoopOfRunsInBash) {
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

// The tool takes the terminal, dropping what was typed ahead, before its
// report shows, so that a key typed the moment the prompt appears ends the
// wait, however slowly the tool goes on: each of its tcflush calls is held
// 0.5 s, and the calls that look at files 0.3 s, one of which comes between
// the prompt and the read.
TEST_F(WaitForKey, AKeyTypedTheMomentThePromptShowsEndsTheWait) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal and a preloaded library");
  start_waiting(true,
                fault_environment(folder, {"SHIFTTOOLS_DELAY_TCFLUSH_MS=500",
                                           "SHIFTTOOLS_DELAY_MS=300"}),
                false);
  type("k");
  const int change = next_change(waiting.job, 20000);
  EXPECT_TRUE(WIFEXITED(change) && WEXITSTATUS(change) == 66)
      << "the key typed at the prompt was dropped: " << change;
  EXPECT_TRUE(made_fault(folder, "tcflush delayed"));
  EXPECT_TRUE(made_fault(folder, "delayed"));
}

TEST_F(WaitForKey, AKeyTypedBeforeTheMessageDoesNotEndTheWait) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  open_odd_terminal();
  type("a");
  start_waiting();
  EXPECT_TRUE(still_waiting());
  type("b");
  expect_ended_by_key();
}

// How many of the runs have ended, by the status files that each leaves,
// with status 66 in each.
int runs_ended(const std::string &folder, int runs) {
  int ended = 0;
  for (int run = 1; run <= runs; ++run) {
    const std::string status =
        read_file(folder + "/status-" + std::to_string(run));
    if (!status.empty()) {
      EXPECT_EQ(status, "66\n") << "run " << run;
      ++ended;
    }
  }
  return ended;
}

// Runs side by side in one foreground job, all with the terminal as their
// standard input (`xargs -P3 -o`, a worker pool that passes its terminal
// on), take the terminal in turns: every report shows at once, each key
// ends one run, and the next takes the terminal for a key of its own, in
// one-key mode; the terminal ends as it was. The keys come 0.6 s apart.
TEST_F(WaitForKey, RunsSideBySideTakeTheTerminalInTurns) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  for (const int runs : {2, 3}) {
    SCOPED_TRACE(std::to_string(runs) + " runs");
    std::string script = "exec 3<&0\n";
    for (int run = 1; run <= runs; ++run) {
      const std::string n = std::to_string(run);
      unlink(path("status-" + n).c_str());
      script += "(\"$@\" 0 missing-" + n +
                ".bin out.bin <&3; echo $? > status-" + n + ") &\n";
    }
    script += "wait\n";
    open_odd_terminal();
    waiting.job = start_terminal_job(in_shell(script, "pairshift", {}), folder,
                                     waiting.tty);
    started = true;
    ASSERT_GT(waiting.job.tool.pid, 0);
    std::string screen;
    for (int run = 1; run <= runs; ++run) {
      const std::string shown =
          as_shown(input_message("missing-" + std::to_string(run) + ".bin"));
      if (screen.find(shown) == std::string::npos)
        screen += screen_shows(waiting.tty, shown, 20000);
      EXPECT_NE(screen.find(shown), std::string::npos)
          << "run " << run << " is not shown whole: " << screen;
    }
    for (int key = 1; key <= runs; ++key) {
      SCOPED_TRACE("key " + std::to_string(key));
      // A continue sent to the whole job (kill -CONT) interrupts the runs
      // that wait for their turn: they wait on all the same.
      ASSERT_EQ(kill(-waiting.job.tool.pid, SIGCONT), 0);
      usleep(100000);
      ASSERT_TRUE(in_key_mode(waiting.tty));
      type("k");
      for (int i = 0; i < 4000 && runs_ended(folder, runs) < key; ++i)
        usleep(1000);
      usleep(600000);
      EXPECT_EQ(runs_ended(folder, runs), key);
    }
    const int change = next_change(waiting.job, 20000);
    EXPECT_TRUE(WIFEXITED(change) && WEXITSTATUS(change) == 0) << change;
    started = false;
    EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
    EXPECT_EQ(left_on_terminal(), "") << "a key was echoed or left";
    end_case();
  }
}

// A run waiting as a job in the background (stopped at its read) holds up
// no run in the foreground: the foreground one's report shows, and its key
// ends it, with the terminal as it was.
TEST_F(WaitForKey, ARunInTheBackgroundHoldsUpNoneInTheForeground) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  open_odd_terminal();
  child_setup setup;
  setup.background_job =
      tool_command("pairshift", {"0", "missing-behind.bin", "out.bin"});
  // The foreground run starts a second later, so that the background one has
  // mostly shown its report and stopped at its read by then.
  const std::string behind = as_shown(input_message("missing-behind.bin"));
  std::vector<std::string> command = {"/bin/sh", "-c", "sleep 1 && exec \"$@\"",
                                      "sh"};
  for (const std::string &word : tool_command("pairshift", missing_input_args))
    command.push_back(word);
  waiting.job = start_terminal_job(command, folder, waiting.tty, true, setup);
  started = true;
  ASSERT_GT(waiting.job.tool.pid, 0);
  std::string screen = screen_shows(waiting.tty, behind, 20000);
  EXPECT_NE(screen.find(behind), std::string::npos);
  const std::string shown = as_shown(missing_input_text);
  screen += screen_shows(waiting.tty, shown, 20000);
  EXPECT_NE(screen.find(shown), std::string::npos);
  ASSERT_TRUE(in_key_mode(waiting.tty));
  type("k");
  expect_ended_by_key();
}

// --help and --version alone answer at once on a terminal too, and from a
// command substitution (`v=$(pairshift --version)`): status 0 with no key
// typed, the text on standard output, nothing on the terminal, and the
// terminal's settings untouched.
TEST_F(WaitForKey, TheHelpAndTheVersionAnswerAtOnce) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  struct answer_case {
    const char *script;
    const char *argument;
    std::string output;
  };
  const std::string version = first_line(pairshift_usage);
  const answer_case answers[] = {
      {"exec \"$@\"", "--help", help_of(pairshift_usage)},
      {"exec \"$@\"", "--version", version + "\n"},
      {"v=$(\"$@\") && printf '%s|' \"$v\"", "--version", version + "|"},
  };
  for (const answer_case &a : answers) {
    SCOPED_TRACE(std::string(a.script) + " with " + a.argument);
    open_odd_terminal();
    waiting.job = start_terminal_job(
        in_shell(a.script, "pairshift", {a.argument}), folder, waiting.tty);
    started = true;
    ASSERT_GT(waiting.job.tool.pid, 0);
    const int change = next_change(waiting.job, 20000);
    EXPECT_TRUE(WIFEXITED(change) && WEXITSTATUS(change) == 0) << change;
    EXPECT_EQ(read_bytes(waiting.job.tool.output, 4096, 1000), a.output);
    EXPECT_EQ(read_bytes(waiting.tty.controller, 4096, 100), "");
    EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
    end_case();
  }
}

// A continue that interrupts the wait (kill -CONT, a continue in the
// foreground) leaves no trace in how a key is read: a lone Esc after it
// still ends the wait, half a second on, as it always does.
TEST_F(WaitForKey, ALoneEscAfterAContinueEndsTheWait) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  SKIP_UNDER_LAUNCHER("valgrind does not always pass SIGCONT on to the tool");
  start_waiting();
  ASSERT_EQ(kill(waiting.job.tool.pid, SIGCONT), 0);
  const std::string again = "\r\n" + as_shown(missing_input_text);
  EXPECT_EQ(screen_shows(waiting.tty, again, 20000), again);
  type("\x1b");
  expect_ended_by_key();
}

// What the terminal's screen shows within timeout_ms: read until text has
// come, or the time is up, or the job has ended (its change is kept).
std::string screen_until(const terminal_job &job, const terminal &tty,
                         const std::string &text, int timeout_ms, int &ended) {
  std::string shown;
  for (int waited = 0; shown.find(text) == std::string::npos &&
                       waited < timeout_ms && ended == -1;
       waited += 10) {
    shown += read_bytes(tty.controller, 4096, 5);
    ended = next_change(job, 5);
  }
  return shown;
}

// With a terminal as standard input, the tool waits for a key there; when
// its report goes where nobody sees it (a file, the null device, nowhere),
// or cannot be written, the terminal shows it as well, once, so that the
// wait is no silent hang. So it does when the report goes into a pipe, whose
// reader may keep what it reads until the tool ends (`$(...)`, `| wc -c`):
// only the waiting terminal itself, by any name, shows it just once.
// The report's stream gets it exactly once, as it always did.
TEST_F(WaitForKey, AReportThatWouldNotShowShowsOnTheTerminalThatWaits) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  const std::string missing_input = missing_input_text;
  const std::string short_input = short_input_message("input.bin");
  struct report_case {
    const char *redirections; // of the tool's standard streams
    std::vector<std::string> args;
    const char *stream; // the file that gets the report, "" for the pipe
    std::string report;
    bool on_terminal;
    int status;
    bool key_ends_it = true; // else standard input gives the byte
    // The fault library's setting; one that ends in = gets the terminal's
    // name. made is the line it logs when the tool meets the fault, or null
    // where the tool need not meet it.
    const char *fault = nullptr;
    const char *made = nullptr;
  };
  const report_case cases[] = {
      {"> log.txt", missing_input_args, "log.txt", missing_input, true, 66},
      {"> log.txt 2>&1", missing_input_args, "log.txt", missing_input, true,
       66},
      {"> /dev/null", missing_input_args, nullptr, missing_input, true, 66},
      {"", missing_input_args, "", missing_input, true, 66},
      // Standard output and error one pipe whose reader keeps what it gets.
      {"2>&1", missing_input_args, "", missing_input, true, 66},
      // The terminal by the name of the controlling one: shown there once.
      {"> /dev/tty", missing_input_args, nullptr, missing_input, true, 66},
      {"> log.txt", {}, "log.txt", pairshift_usage, true, 64},
      // Standard input read-only: the terminal is opened by its name.
      {"< \"$(tty)\" > log.txt", missing_input_args, "log.txt", missing_input,
       true, 66},
      // Both standard streams are the input: the report goes nowhere else.
      {">> input.bin 2>> input.bin",
       {"0", "input.bin", "output.bin"},
       nullptr,
       short_input,
       true,
       65},
      // And both are the output.
      {"> output.bin 2>&1",
       {"0", "input.bin", "/dev/stdout"},
       nullptr,
       short_input,
       true,
       65},
      // Standard output the terminal itself: shown there once.
      {"> \"$(tty)\"", missing_input_args, nullptr, missing_input, true, 66},
      // A path of one character is shown whole.
      {"> /dev/null",
       {"0", "a", "output.bin"},
       nullptr,
       input_message("a"),
       true,
       66},
      // A report that cannot be written: standard output closed, a full
      // device, a pipe whose reader has gone (the FIFO's only reader is
      // closed before the tool starts).
      {">&-", missing_input_args, nullptr, missing_input, true, 66},
      // Standard input no terminal but a file open for writing too: the
      // report is not written into it, and one byte of it ends the wait.
      {"<> rw.txt > log.txt", missing_input_args, "log.txt", missing_input,
       false, 66, false},
      // The terminal's name cannot be opened: standard input, open for
      // writing too, shows the report all the same.
      {"> /dev/null", missing_input_args, nullptr, missing_input, true, 66,
       true, "SHIFTTOOLS_FAIL_OPEN="},
      // The terminal has no name to be opened by: the report shows nowhere
      // else, and the wait goes on all the same.
      {"< /dev/stdin > log.txt", missing_input_args, "log.txt", missing_input,
       false, 66, true, "SHIFTTOOLS_FAIL_TTYNAME=1", "ttyname failed"},
      // Standard output another terminal: the waiting one shows it too.
      {"> \"$OTHER_TERMINAL\"", missing_input_args, nullptr, missing_input,
       true, 66},
      // Standard input /dev/tty (as `xargs -o` gives it), standard output
      // the terminal by its own path: one terminal, shown there once.
      {"< /dev/tty > \"$(tty)\"", missing_input_args, nullptr, missing_input,
       true, 66},
      // A stream that cannot be looked at is taken for another than the
      // terminal: the report shows there too.
      {"> log.txt", missing_input_args, "log.txt", missing_input, true, 66,
       true, "SHIFTTOOLS_FAIL_FSTAT=write", "fstat failed"},
      {"> /dev/full", missing_input_args, nullptr, missing_input, true, 66},
      {"4<> gone.fifo 5> gone.fifo 4<&- >&5 5>&-", missing_input_args, nullptr,
       missing_input, true, 66},
  };
  ASSERT_EQ(mkfifo(path("gone.fifo").c_str(), 0600), 0);
  // A terminal of another session, which $OTHER_TERMINAL names.
  const terminal other = open_terminal();
  ASSERT_GE(other.device, 0);
  const std::string other_terminal =
      std::string("OTHER_TERMINAL=") + ttyname(other.device);
  for (const report_case &c : cases) {
    SCOPED_TRACE(std::string("pairshift ") + c.redirections);
    write_old_file(path("input.bin"), bytes("12 34"));
    write_old_file(path("rw.txt"), "keep");
    write_file(path("log.txt"), "");
    open_odd_terminal();
    const std::vector<std::string> command = in_shell(
        std::string("exec \"$@\" ") + c.redirections, "pairshift", c.args);
    child_setup setup;
    if (c.fault != nullptr) {
      std::string fault = c.fault;
      if (fault.back() == '=')
        fault += ttyname(waiting.tty.device);
      setup.environment = fault_environment(folder, {fault});
    }
    setup.environment.push_back(other_terminal);
    waiting.job = start_terminal_job(command, folder, waiting.tty, true, setup);
    started = true;
    ASSERT_GT(waiting.job.tool.pid, 0);
    std::string on_screen = c.report;
    for (std::size_t at = on_screen.find('\n'); at != std::string::npos;
         at = on_screen.find('\n', at + 2))
      on_screen.replace(at, 1, "\r\n");
    int change = -1;
    std::string screen = screen_until(waiting.job, waiting.tty, on_screen,
                                      c.on_terminal ? 20000 : 0, change);
    std::string piped;
    if (c.stream != nullptr && std::string(c.stream).empty())
      piped = read_output_until(waiting.job.tool, prompt, 20000);
    // A report that shows only in its file is written once the terminal is
    // taken: a key typed before that would not count.
    if (c.stream != nullptr && *c.stream != '\0' && !c.on_terminal)
      for (int i = 0;
           i < 4000 && change == -1 && read_file(path(c.stream)) != c.report;
           ++i)
        change = next_change(waiting.job, 5);
    if (change == -1 && !c.key_ends_it)
      change = next_change(waiting.job, 20000);
    if (c.key_ends_it) {
      EXPECT_EQ(change, -1) << "the run ended without its key";
    }
    if (change == -1) {
      EXPECT_TRUE(still_waiting()) << "no wait";
      // While it waits, the tool holds nothing beyond the standard streams
      // but the terminal itself, opened by its name (its own, or /dev/tty
      // when standard input is that) to show the report. A launcher holds
      // descriptors of its own.
      if (tool_launcher().empty()) {
        std::error_code failure;
        const std::string fds =
            "/proc/" + std::to_string(waiting.job.tool.pid) + "/fd";
        const std::string terminal_name = ttyname(waiting.tty.device);
        for (const auto &entry :
             std::filesystem::directory_iterator(fds, failure))
          if (std::stoi(entry.path().filename().string()) > 2) {
            const std::string open =
                std::filesystem::read_symlink(entry.path(), failure);
            EXPECT_TRUE(open == terminal_name || open == "/dev/tty")
                << open << " is open during the wait";
          }
      }
      type("k");
      change = next_change(waiting.job, 20000);
    }
    EXPECT_TRUE(WIFEXITED(change) && WEXITSTATUS(change) == c.status) << change;
    screen += read_bytes(waiting.tty.controller, 65536, 100);
    // Once, and nothing else: no key echoed.
    EXPECT_EQ(screen, c.on_terminal ? on_screen : "");
    if (c.stream != nullptr && std::string(c.stream).empty()) {
      EXPECT_EQ(piped, c.report);
    } else if (c.stream != nullptr) {
      EXPECT_EQ(read_file(path(c.stream)), c.report);
    }
    expect_unchanged(path("input.bin"), bytes("12 34"));
    expect_unchanged(path("rw.txt"), "keep");
    // The library was loaded, and made its fault where the tool meets it:
    // the name's open is not even tried when standard input can show the
    // report.
    if (c.made != nullptr) {
      EXPECT_TRUE(made_fault(folder, c.made));
    } else if (c.fault != nullptr) {
      EXPECT_GE(faults_made(folder, "loaded"), 1);
    }
    end_case();
  }
  close_terminal(other);
}

// A terminal that hangs up during the wait, SIGHUP ignored as under nohup:
// while the report is on its way to it (standard output the null device,
// the hang-up made while the tool takes the terminal), where the report's
// failed write is not tried again and again; or inside a key's bytes, where
// the end that the reads then meet is no byte of the key (the memcheck
// workflow sees one taken). Either way the tool ends with the report's
// status.
TEST_F(WaitForKey, ATerminalThatHangsUpEndsTheRun) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal and a preloaded library");
  struct hang_up_case {
    const char *name;
    const char *fault; // of the fault library, held until the hang-up
    const char *made;  // the line it logs then
    const char *typed; // once the terminal is in one-key mode
  };
  const hang_up_case cases[] = {
      {"before the report shows", "SHIFTTOOLS_DELAY_TCFLUSH_MS=500",
       "tcflush delayed", nullptr},
      {"inside a key", nullptr, nullptr, "\x1b["},
  };
  for (const hang_up_case &c : cases) {
    SCOPED_TRACE(c.name);
    waiting.tty = open_terminal();
    ASSERT_GE(waiting.tty.device, 0);
    const std::vector<std::string> command =
        in_shell("trap '' HUP && exec \"$@\" > /dev/null", "pairshift",
                 missing_input_args);
    child_setup setup{true, false, {}};
    if (c.fault != nullptr)
      setup.environment = fault_environment(folder, {c.fault});
    const started_tool tool =
        start_tool(command, folder, waiting.tty.device, setup);
    if (c.made != nullptr) {
      ASSERT_TRUE(faults_reach(c.made, 1));
    } else {
      ASSERT_TRUE(in_key_mode(waiting.tty));
      type(c.typed);
      // The hang-up comes once the tool has read what was typed: the bytes
      // reach the terminal's queue a moment after the write, and the tool
      // then waits half a second for the key's next byte.
      usleep(100000);
      int unread = 1;
      for (int i = 0; i < 4000 && unread > 0; ++i) {
        ASSERT_EQ(ioctl(waiting.tty.device, FIONREAD, &unread), 0);
        if (unread > 0)
          usleep(1000);
      }
      ASSERT_EQ(unread, 0) << "the tool did not read the key's bytes";
    }
    close(waiting.tty.controller);
    waiting.tty.controller = -1;
    EXPECT_EQ(finish_tool(tool, "", 20000).status, 66);
    close(waiting.tty.device);
    waiting.tty = {-1, -1};
  }
}

TEST_F(WaitForKey, ANonBlockingTerminalIsWaitedOnAndLeftNonBlocking) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  open_odd_terminal();
  ASSERT_EQ(fcntl(waiting.tty.device, F_SETFL, O_NONBLOCK), 0);
  start_waiting();
  EXPECT_TRUE(still_waiting());
  ASSERT_EQ(kill(waiting.job.tool.pid, SIGCONT), 0);
  EXPECT_TRUE(still_waiting()) << "a SIGCONT ended the wait";
  type("k");
  expect_ended_by_key();
  EXPECT_TRUE(fcntl(waiting.tty.device, F_GETFL) & O_NONBLOCK);
}

// Started with SIGHUP ignored, as under nohup, the tool keeps it ignored.
TEST_F(WaitForKey, ASignalIgnoredAtTheStartStaysIgnored) {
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

// A terminal that is standard input but not the tool's controlling
// terminal is not the tool's to set: it stays in line mode, where a line or
// Ctrl-D ends the wait. The tool takes that line, and what follows stays for
// the next reader: a Ctrl-D too, which Linux keeps in the line as a NUL.
TEST_F(WaitForKey, ATerminalThatIsNotTheControllingOneStaysInLineMode) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  struct line_case {
    const char *name;
    std::string typed;
    std::string left;
    bool stopped_first; // stopped and continued before the typing
  };
  const line_case cases[] = {
      {"Ctrl-D", "\x04rest\n", "rest\n", false},
      {"a, Ctrl-D", "a\x04rest\n", "rest\n", false},
      {"a line, then Ctrl-D", "a\n\x04rest\n", std::string("\0rest\n", 6),
       false},
      {"a line", "a\nrest\n", "rest\n", false},
      // The longest line that Linux holds, whole, with its end.
      {"4095 characters", std::string(4095, 'a') + "\n", "", false},
      // A line that ends as a key would begin is still one line.
      {"a lead byte, Ctrl-D", "\xc3\x04rest\n", "rest\n", false},
      // An end that follows an interrupted read ends the wait too.
      {"Ctrl-D after a stop", "\x04rest\n", "rest\n", true},
  };
  for (const line_case &c : cases) {
    SCOPED_TRACE(c.name);
    open_odd_terminal();
    const started_tool tool =
        start_tool(tool_command("pairshift", missing_input_args), folder,
                   waiting.tty.device);
    const std::string shown = read_output_until(tool, prompt, 20000);
    EXPECT_EQ(shown, missing_input_text);
    EXPECT_TRUE(still_running_after(tool, 300));
    EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
    if (c.stopped_first) {
      ASSERT_EQ(kill(tool.pid, SIGSTOP), 0);
      EXPECT_TRUE(still_running_after(tool, 100));
      ASSERT_EQ(kill(tool.pid, SIGCONT), 0);
      EXPECT_TRUE(still_running_after(tool, 100));
    }
    type(c.typed);
    EXPECT_EQ(finish_tool(tool, shown, 20000).status, 66);
    EXPECT_EQ(left_on_terminal(), c.left);
    close_terminal(waiting.tty);
    waiting.tty = {-1, -1};
  }
}

// A tcsetattr interrupted by a signal is tried again; one that fails is
// not, and the wait goes on in line mode, where it takes the whole line. A
// tcgetattr that fails makes the terminal one more input of bytes: one byte
// ends the wait.
TEST_F(WaitForKey, AnInterruptedTerminalCallIsRetriedAndAFailedOneIsNot) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal and a preloaded library");
  start_waiting(true,
                fault_environment(folder, {"SHIFTTOOLS_FAIL_TCSETATTR=EINTR"}));
  ASSERT_TRUE(faults_reach("tcsetattr failed", 1));
  type("k");
  expect_ended_by_key();
  stop_waiting();

  start_waiting(true,
                fault_environment(folder, {"SHIFTTOOLS_FAIL_TCSETATTR=EIO"}),
                false);
  ASSERT_TRUE(faults_reach("tcsetattr failed", 1));
  EXPECT_TRUE(still_waiting());
  EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
  type("k\n");
  expect_ended_by_key();
  EXPECT_EQ(left_on_terminal(), "") << "the wait took part of the line";
  stop_waiting();

  start_waiting(
      true, fault_environment(folder, {"SHIFTTOOLS_FAIL_TCGETATTR=1"}), false);
  ASSERT_TRUE(faults_reach("tcgetattr failed", 1));
  EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
  type("ab\n");
  expect_ended_by_key();
  EXPECT_EQ(left_on_terminal(), "b\n");
}

// Each tcsetattr of the tool returns late, and a signal comes while the
// tool first takes the terminal, or while it gives the terminal back: in the
// handler of an ending signal, or as it leaves the wait after a key. The
// handled signals wait for each other and for the taking, so the terminal
// is given back once, as it was, and the first end stands: the signal that
// had come, or the key (a SIGHUP that comes after it ends the tool as it
// would without a wait).
TEST_F(WaitForKey, ASignalDuringTheRestoreChangesNeitherTheTerminalNorTheEnd) {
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

// A handler of SIGTERM that the tool had before the wait (here set by the
// preloaded library) is not what SIGTERM meets during the wait: the tool
// gives the terminal back and dies by the signal.
TEST_F(WaitForKey, ASigtermHandlerFromBeforeTheWaitDoesNotKeepTheToolAlive) {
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
TEST_F(WaitForKey, TheHandlersFromBeforeTheWaitAreInPlaceAfterIt) {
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

// A read of the terminal that fails (as a read of a terminal that has hung
// up does) ends the wait at once, with the report's status: it is not tried
// again and again. One that fails inside a key's bytes ends it too, and what
// follows stays for the shell.
TEST_F(WaitForKey, AFailedReadOfTheTerminalEndsTheWait) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal and a preloaded library");
  struct failed_read {
    const char *fault;
    const char *typed; // once the wait has begun
    const char *left;
  };
  const failed_read cases[] = {
      {"SHIFTTOOLS_FAIL_READ=1", "", ""},
      // An arrow key, whose second byte cannot be read.
      {"SHIFTTOOLS_FAIL_READ=second", "\x1b[A", "[A"},
  };
  for (const failed_read &c : cases) {
    SCOPED_TRACE(c.fault);
    start_waiting(true, fault_environment(folder, {c.fault}), false);
    type(c.typed);
    const int change = next_change(waiting.job, 20000);
    EXPECT_TRUE(WIFEXITED(change) && WEXITSTATUS(change) == 66) << change;
    EXPECT_TRUE(made_fault(folder, "read failed"));
    EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
    EXPECT_EQ(left_on_terminal(), c.left);
    end_case();
  }
}

// The tool ends with the signal mask it started with: exit waits, and the
// mask is looked at meanwhile.
TEST_F(WaitForKey, TheSignalMaskAtTheEndIsTheOneAtTheStart) {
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

class WaitOnPipe : public ToolTest {};

TEST_F(WaitOnPipe, AfterAFailureWaitsForOneCharacterOfStandardInput) {
  int input_pipe[2];
  ASSERT_EQ(pipe(input_pipe), 0);
  const started_tool tool =
      start_tool(tool_command("pairshift", {"0", "missing.bin", "output.bin"}),
                 folder, input_pipe[0]);
  close(input_pipe[0]);
  const std::string shown = read_output_until(tool, prompt, 20000);
  EXPECT_EQ(shown, missing_input_text)
      << "the message is flushed before the wait";
  EXPECT_TRUE(still_running_after(tool, 300));
  ASSERT_EQ(write(input_pipe[1], "x", 1), 1);
  const finished_tool result = finish_tool(tool, shown, 20000);
  close(input_pipe[1]);
  EXPECT_EQ(result.status, 66);
  EXPECT_EQ(result.output, missing_input_text);
}

// How long a run of the command takes, in milliseconds, with /dev/null as
// its standard input; it ends with the given status.
static double run_ms(const std::vector<std::string> &command,
                     const std::string &folder, int status) {
  const int null_input = open("/dev/null", O_RDONLY);
  const auto started = std::chrono::steady_clock::now();
  const started_tool tool = start_tool(command, folder, null_input);
  close(null_input);
  const finished_tool result = finish_tool(tool, "", 20000);
  const std::chrono::duration<double, std::milli> took =
      std::chrono::steady_clock::now() - started;
  EXPECT_EQ(result.status, status) << result.output;
  return took.count();
}

// "At once": a failed run that waits on an empty standard input ends well
// within the half second that the wait gives a key's next byte: it takes
// less than 250 ms longer than a successful run of the same tool under the
// same launcher, which never waits. The shortest of seven of each, taken
// in turns, so that a busy machine does not decide it; the bound is the
// wait's own, whatever a run costs on this machine.
TEST_F(WaitOnPipe, AnEmptyStandardInputEndsTheWaitAtOnce) {
  write_file(path("input.bin"), bytes("12 34 56 78"));
  const std::vector<std::string> converting_run =
      tool_command("pairshift", {"0", "input.bin", "output.bin"});
  const std::vector<std::string> waiting_run =
      tool_command("pairshift", {"0", "missing.bin", "output.bin"});
  double converting = 1e9;
  double waiting = 1e9;
  for (int round = 0; round < 7; ++round) {
    converting = std::min(converting, run_ms(converting_run, folder, 0));
    waiting = std::min(waiting, run_ms(waiting_run, folder, 66));
  }
  EXPECT_LT(waiting - converting, 250)
      << "the wait on an empty input took " << waiting
      << " ms, a run that converts " << converting << " ms";
  const int null_input = open("/dev/null", O_RDONLY);
  const finished_tool result =
      finish_tool(start_tool(waiting_run, folder, null_input), "", 20000);
  close(null_input);
  EXPECT_EQ(result.output, missing_input_text);
}

TEST_F(WaitOnPipe, ASuccessfulRunNeverReadsStandardInput) {
  write_file(path("input.bin"), bytes("12 34 56 78"));
  int input_pipe[2];
  ASSERT_EQ(pipe(input_pipe), 0);
  ASSERT_EQ(write(input_pipe[1], "k", 1), 1);
  const started_tool tool =
      start_tool(tool_command("pairshift", {"0", "input.bin", "output.bin"}),
                 folder, input_pipe[0]);
  const finished_tool result = finish_tool(tool, "", 20000);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  close(input_pipe[1]);
  char left = 0;
  EXPECT_EQ(read(input_pipe[0], &left, 1), 1) << "the tool took the key";
  EXPECT_EQ(left, 'k');
  close(input_pipe[0]);
}

TEST_F(WaitOnPipe, ANonBlockingPipeIsWaitedOnAndLeftNonBlocking) {
  SKIP_FOR_WINDOWS_TOOLS("O_NONBLOCK");
  int input_pipe[2];
  ASSERT_EQ(pipe(input_pipe), 0);
  ASSERT_EQ(fcntl(input_pipe[0], F_SETFL, O_NONBLOCK), 0);
  const started_tool tool = start_tool(
      tool_command("pairshift", missing_input_args), folder, input_pipe[0]);
  const std::string shown = read_output_until(tool, prompt, 20000);
  EXPECT_EQ(shown, missing_input_text);
  EXPECT_TRUE(still_running_after(tool, 300));
  ASSERT_EQ(write(input_pipe[1], "xy", 2), 2);
  EXPECT_EQ(finish_tool(tool, shown, 20000).status, 66);
  EXPECT_TRUE(fcntl(input_pipe[0], F_GETFL) & O_NONBLOCK);
  char left[4];
  EXPECT_EQ(read(input_pipe[0], left, sizeof left), 1);
  EXPECT_EQ(left[0], 'y');
  close(input_pipe[0]);
  close(input_pipe[1]);
}

// The file /proc/PID/stat of a process that has gone: its reads fail with
// ESRCH. -1 when that cannot be made.
int stat_of_a_gone_process() {
  const pid_t gone = fork();
  if (gone == 0) {
    pause();
    _exit(0);
  }
  const int stat =
      open(("/proc/" + std::to_string(gone) + "/stat").c_str(), O_RDONLY);
  kill(gone, SIGKILL);
  waitpid(gone, nullptr, 0);
  char byte = 0;
  if (stat >= 0 && (pread(stat, &byte, 1, 0) >= 0 || errno != ESRCH)) {
    close(stat);
    return -1;
  }
  return stat;
}

// Standard inputs that can never give a byte end the wait at once, with
// the report's status: none is read again and again.
TEST_F(WaitOnPipe, AnInputThatCannotGiveAByteEndsTheWaitAtOnce) {
  SKIP_FOR_WINDOWS_TOOLS("/proc and O_NONBLOCK");
  const int directory = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  const int gone_stat = stat_of_a_gone_process();
  ASSERT_GE(gone_stat, 0) << "no file whose reads fail with ESRCH";
  int writer_closed[2];
  ASSERT_EQ(pipe(writer_closed), 0);
  ASSERT_EQ(fcntl(writer_closed[0], F_SETFL, O_NONBLOCK), 0);
  struct odd_input {
    const char *name;
    int fd;     // standard input, -1 for none
    int writer; // closed once the message has come, or -1
  };
  const odd_input inputs[] = {
      {"a directory", directory, -1},
      {"a closed standard input", -1, -1},
      {"/proc/PID/stat of a process that has gone", gone_stat, -1},
      {"a non-blocking pipe whose writer leaves", writer_closed[0],
       writer_closed[1]},
  };
  for (const odd_input &input : inputs) {
    SCOPED_TRACE(input.name);
    const started_tool tool = start_tool(
        tool_command("pairshift", missing_input_args), folder, input.fd);
    const std::string shown = read_output_until(tool, prompt, 20000);
    EXPECT_EQ(shown, missing_input_text);
    if (input.writer >= 0)
      close(input.writer);
    EXPECT_EQ(finish_tool(tool, shown, 20000).status, 66);
    if (input.fd >= 0)
      close(input.fd);
  }
}

// A wait for input that fails (here select, made to fail with ENOMEM by
// strace) ends the wait: it is not tried again and again.
TEST_F(WaitOnPipe, AFailedWaitForInputEndsTheWait) {
  SKIP_FOR_WINDOWS_TOOLS("strace");
  SKIP_UNDER_LAUNCHER("the calls must be the tool's");
  if (!have_strace())
    GTEST_SKIP() << "strace is not installed";
  int input_pipe[2];
  ASSERT_EQ(pipe(input_pipe), 0);
  ASSERT_EQ(fcntl(input_pipe[0], F_SETFL, O_NONBLOCK), 0);
  const std::string log = folder + "/strace.log";
  const started_tool tool = start_tool(
      under_strace(log,
                   {"-e", "trace=/select", "-e", "inject=/select:error=ENOMEM"},
                   "pairshift", missing_input_args),
      folder, input_pipe[0], {false, false, {"ASAN_OPTIONS=detect_leaks=0"}});
  close(input_pipe[0]);
  const finished_tool result = finish_tool(tool, "", 20000);
  close(input_pipe[1]);
  EXPECT_NE(read_file(log).find("ENOMEM (Cannot allocate memory) (INJECTED)"),
            std::string::npos)
      << "strace made no select fail";
  EXPECT_EQ(result.status, 66);
  EXPECT_EQ(result.output, missing_input_text);
}

// A wait on a pipe leaves the handlers that the tool had alone (here one of
// SIGTERM, set by the preloaded library): the signal meets that handler,
// which notes it and returns, and the wait goes on until its byte.
TEST_F(WaitOnPipe, AHandlerFromBeforeTheWaitStaysInPlace) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  int input_pipe[2];
  ASSERT_EQ(pipe(input_pipe), 0);
  const started_tool tool = start_tool(
      tool_command("pairshift", missing_input_args), folder, input_pipe[0],
      {false, false,
       fault_environment(
           folder, {"SHIFTTOOLS_CATCH_SIGNALS=" + std::to_string(SIGTERM)})});
  close(input_pipe[0]);
  const std::string shown = read_output_until(tool, prompt, 20000);
  EXPECT_EQ(shown, missing_input_text);
  ASSERT_TRUE(made_fault(folder, "handlers set"));
  ASSERT_EQ(kill(tool.pid, SIGTERM), 0);
  const std::string caught = "signal " + std::to_string(SIGTERM) + " caught";
  for (int i = 0; i < 4000 && faults_made(folder, caught) < 1 &&
                  still_running_after(tool, 1);
       ++i) {
  }
  EXPECT_TRUE(made_fault(folder, caught));
  EXPECT_TRUE(still_running_after(tool, 100)) << "SIGTERM ended the wait";
  EXPECT_EQ(write(input_pipe[1], "k", 1), 1);
  EXPECT_EQ(finish_tool(tool, shown, 20000).status, 66);
  close(input_pipe[1]);
}

// Whether the process is in the system call of that number on that
// descriptor (by /proc/PID/syscall), waiting at most timeout_ms for it.
bool in_system_call(pid_t pid, long number, int fd, int timeout_ms) {
  const std::string expected =
      std::to_string(number) + " 0x" + std::to_string(fd) + " ";
  for (int waited = 0; waited < timeout_ms; ++waited, usleep(1000)) {
    std::ifstream calls("/proc/" + std::to_string(pid) + "/syscall");
    std::string line;
    if (std::getline(calls, line) && line.rfind(expected, 0) == 0)
      return true;
  }
  return false;
}

// A report that fails for want of room (a full device), on a terminal that
// has hung up (EIO) or on a socket never connected (ENOTCONN) raised no
// signal: a SIGXFSZ or SIGPIPE that was sent from elsewhere, and is pending
// while the tool keeps it blocked, stays pending through the wait; only a
// SIGPIPE or SIGXFSZ that the failed write itself raised is dropped.
TEST_F(WaitOnPipe, OnlyTheSignalThatTheReportRaisedIsDropped) {
  SKIP_FOR_WINDOWS_TOOLS("signals");
  SKIP_UNDER_LAUNCHER("the signals and calls must be the tool's own");
  if (tool_is_64_bit("pairshift") != (sizeof(void *) == 8))
    GTEST_SKIP() << "the tools' system calls are numbered as their "
                    "architecture's, not this test's";
  const std::string no_terminal = why_no_terminal();
  if (!no_terminal.empty())
    GTEST_SKIP() << "no pseudo-terminal: " << no_terminal;
  struct output_case {
    const char *name;
    child_setup setup;
    const char *redirection;
    int pending_signal;
  };
  child_setup hung_up, unconnected;
  hung_up.output_hung_up = true;
  unconnected.output_unconnected = true;
  const output_case cases[] = {
      {"a full device", {}, "> /dev/full", SIGXFSZ},
      {"a full device", {}, "> /dev/full", SIGPIPE},
      {"a terminal hung up", hung_up, "", SIGXFSZ},
      {"a terminal hung up", hung_up, "", SIGPIPE},
      {"a socket never connected", unconnected, "", SIGXFSZ},
      {"a socket never connected", unconnected, "", SIGPIPE},
  };
  for (const output_case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + strsignal(c.pending_signal));
    const std::vector<std::string> command =
        in_shell(std::string("exec \"$@\" ") + c.redirection, "pairshift",
                 missing_input_args);
    int input_pipe[2];
    ASSERT_EQ(pipe(input_pipe), 0);
    // The tool starts with the signal blocked.
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, c.pending_signal);
    sigset_t before;
    ASSERT_EQ(sigprocmask(SIG_BLOCK, &just_this, &before), 0);
    const started_tool tool =
        start_tool(command, folder, input_pipe[0], c.setup);
    ASSERT_EQ(sigprocmask(SIG_SETMASK, &before, nullptr), 0);
    close(input_pipe[0]);
    ASSERT_EQ(kill(tool.pid, c.pending_signal), 0);
    EXPECT_TRUE(in_system_call(tool.pid, SYS_read, 0, 20000))
        << "the tool did not come to its wait";
    unsigned long long pending = 0;
    EXPECT_TRUE(signal_set(tool.pid, "ShdPnd", pending));
    EXPECT_TRUE(in_set(pending, c.pending_signal))
        << "the signal sent was taken";
    EXPECT_EQ(write(input_pipe[1], "k", 1), 1);
    EXPECT_EQ(finish_tool(tool, "", 20000).status, 66);
    close(input_pipe[1]);
  }
}

TEST_F(WaitOnPipe, TakesOneByteAndLeavesTheRestForTheNextReader) {
  int input_pipe[2];
  ASSERT_EQ(pipe(input_pipe), 0);
  ASSERT_EQ(write(input_pipe[1], "abcdef\n", 7), 7);
  close(input_pipe[1]);
  const started_tool tool = start_tool(
      tool_command("pairshift", missing_input_args), folder, input_pipe[0]);
  EXPECT_EQ(finish_tool(tool, "", 20000).status, 66);
  char left[16];
  const ssize_t got = read(input_pipe[0], left, sizeof left);
  close(input_pipe[0]);
  ASSERT_GE(got, 0);
  EXPECT_EQ(std::string(left, static_cast<std::size_t>(got)), "bcdef\n");
}

// One key ends the wait on a terminal of the tool's own session, with its
// default settings: no Enter, no echo; Ctrl-C is the interrupt, which ends
// the tool by SIGINT. The terminal's settings come back as they were.
class WaitOnTerminal : public OnTerminal {};

TEST_F(WaitOnTerminal, OneKeyWithoutEnterEndsTheWait) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  const std::pair<char, int> keys_and_statuses[] = {{'k', 66},
                                                    {'\x03', -SIGINT}};
  for (const auto &[key, status] : keys_and_statuses) {
    SCOPED_TRACE("key " + std::to_string(int{key}));
    const terminal tty = open_terminal();
    ASSERT_GE(tty.device, 0);
    termios before;
    ASSERT_EQ(tcgetattr(tty.device, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);
    const started_tool tool = start_tool(
        tool_command("pairshift", {"0", "missing.bin", "output.bin"}), folder,
        tty.device, {true, false, {}});
    const std::string shown = read_output_until(tool, prompt, 20000);
    EXPECT_EQ(shown, missing_input_text);
    EXPECT_TRUE(in_key_mode(tty));
    EXPECT_TRUE(still_running_after(tool, 100));
    ASSERT_EQ(write(tty.controller, &key, 1), 1);
    const finished_tool result = finish_tool(tool, shown, 20000);
    EXPECT_EQ(result.status, status);
    termios after;
    ASSERT_EQ(tcgetattr(tty.device, &after), 0);
    EXPECT_TRUE(same_settings(before, after));
    // The terminal showed the report, which went into a pipe, and nothing
    // was echoed back to it.
    EXPECT_EQ(read_bytes(tty.controller, 4096, 100),
              as_shown(missing_input_text));
    close_terminal(tty);
  }
}

// The Windows tools on a Windows console: Wine makes one of a terminal that
// is both standard input and output of a session's leader. The command
// line and the console both read UTF-8 only in a UTF-8 locale.
class WindowsConsole : public OnTerminal {
protected:
  // Runs the command on a new console, types key once the prompt shows (if
  // key is not empty), and gives what the console showed and the status.
  finished_tool run_on_console(const std::vector<std::string> &command,
                               const std::string &key) {
    const terminal tty = open_terminal();
    EXPECT_GE(tty.device, 0);
    const int screen = dup(tty.controller);
    started_tool tool = start_tool(command, folder, tty.device,
                                   {true, false, {"LC_ALL=C.UTF-8"}, true});
    close(tool.output);
    tool.output = screen;
    const std::string shown = read_output_until(tool, prompt, 20000);
    if (!key.empty()) {
      EXPECT_EQ(write(tty.controller, key.data(), key.size()),
                static_cast<ssize_t>(key.size()));
    }
    finished_tool result = finish_tool(tool, shown, 20000);
    close_terminal(tty);
    return result;
  }

  // The tool's command line as cmd reads it: a Windows path, then the
  // arguments, then a redirection (of standard input from NUL unless told
  // otherwise). Each is a word of its own, so that Wine puts the path in
  // quotes when it holds a space.
  std::vector<std::string>
  through_cmd(const std::string &tool, const std::vector<std::string> &args,
              const std::vector<std::string> &redirection = {"<", "NUL"}) {
    std::string program = tool_command(tool, {}).back();
    std::replace(program.begin(), program.end(), '/', '\\');
    std::vector<std::string> command = tool_launcher();
    command.insert(command.end(), {"cmd", "/c", "Z:" + program});
    command.insert(command.end(), args.begin(), args.end());
    command.insert(command.end(), redirection.begin(), redirection.end());
    return command;
  }
};

// NUL is a character device, and at its end: no console key is waited for.
TEST_F(WindowsConsole, StandardInputFromNulEndsTheWaitAtOnce) {
  SKIP_UNLESS_WINDOWS_TOOLS("NUL");
  const finished_tool result =
      run_on_console(through_cmd("pairshift", missing_input_args), "");
  EXPECT_EQ(result.status, 66);
  // The console ends its lines with CR LF.
  EXPECT_NE(result.output.find(first_line(missing_input_text)),
            std::string::npos)
      << result.output;
}

// The message reaches the console whole, as UTF-16, so that a path outside
// ASCII reads as typed whatever the console's code page.
TEST_F(WindowsConsole, APathOutsideAsciiReadsRightOnTheConsole) {
  SKIP_UNLESS_WINDOWS_TOOLS("a console");
  const std::string name = "caf\xc3\xa9\xe6\x97\xa5\xe6\x9c\xac.pos";
  const finished_tool result =
      run_on_console(through_cmd("pairshift", {"0", name, "output.bin"}), "");
  EXPECT_EQ(result.status, 66);
  EXPECT_NE(result.output.find(first_line(input_message(name))),
            std::string::npos)
      << result.output;
}

// A message past 64 KiB (a path of 22000 characters of three UTF-8 bytes
// each) reaches the console whole, as UTF-16, as a short one does.
TEST_F(WindowsConsole, AMessagePast64KiBReadsRightOnTheConsole) {
  SKIP_UNLESS_WINDOWS_TOOLS("a console");
  std::string name;
  for (int i = 0; i < 22000; ++i)
    name += "\xe6\x97\xa5";
  const finished_tool result =
      run_on_console(tool_command("pairshift", {"0", name, "output.bin"}), "k");
  EXPECT_EQ(result.status, 66);
  std::size_t shown = 0;
  for (std::size_t at = result.output.find(name.substr(0, 3));
       at != std::string::npos;
       at = result.output.find(name.substr(0, 3), at + 3))
    ++shown;
  EXPECT_EQ(shown, 22000U);
  EXPECT_NE(result.output.find(prompt), std::string::npos);
}

// A report that goes to a file shows on the console as well, which the key
// is read from; the file gets it once, with line feeds as on every platform.
TEST_F(WindowsConsole, AReportToAFileShowsOnTheConsoleToo) {
  SKIP_UNLESS_WINDOWS_TOOLS("a console");
  const finished_tool result = run_on_console(
      through_cmd("pairshift", missing_input_args, {">", "log.txt"}), "k");
  EXPECT_EQ(result.status, 66);
  EXPECT_NE(result.output.find(first_line(missing_input_text)),
            std::string::npos)
      << result.output;
  EXPECT_EQ(read_file(path("log.txt")), missing_input_text);
}

// What Wine's console shows, without the control sequences that it writes
// between the characters (the cursor hidden and shown, a line cleared).
std::string without_sequences(const std::string &shown) {
  std::string text;
  for (std::size_t at = 0; at < shown.size(); ++at) {
    if (shown[at] != '\x1b' || at + 1 >= shown.size() || shown[at + 1] != '[') {
      text += shown[at];
      continue;
    }
    at += 2;
    while (at < shown.size() &&
           !std::isalpha(static_cast<unsigned char>(shown[at])))
      ++at;
  }
  return text;
}

// Runs side by side on one console (started by a batch file with start /b)
// take it in turns: every report shows, each key ends one run, and the
// console's mode comes back as it was, so that a line typed at cmd's next
// prompt (set /p) is echoed as it was before the runs.
TEST_F(WindowsConsole, RunsSideBySideTakeTheConsoleInTurns) {
  SKIP_UNLESS_WINDOWS_TOOLS("a console");
  // The tool is copied beside the batch file, whose lines then need no
  // path of the build's (which may hold spaces, which start /b mistakes).
  (void)copied_tool_command("pairshift", folder, {});
  std::string batch = "@echo off\r\n";
  for (const char *run : {"a", "b", "c"})
    batch += std::string("start /b cmd /c \"pairshift.exe 0 missing-") + run +
             ".bin out.bin || echo x > ended-" + run + "\"\r\n";
  batch += ":wait\r\n";
  for (const char *run : {"a", "b", "c"})
    batch += std::string("if not exist ended-") + run + " goto wait\r\n";
  batch += "set /p answer=Type:\r\necho [%answer%]> answer.txt\r\n";
  write_file(path("side.bat"), batch);
  const terminal tty = open_terminal();
  ASSERT_GE(tty.device, 0);
  std::vector<std::string> command = tool_launcher();
  command.insert(command.end(), {"cmd", "/c", "side.bat"});
  const int screen_end = dup(tty.controller);
  started_tool tool = start_tool(command, folder, tty.device,
                                 {true, false, {"LC_ALL=C.UTF-8"}, true});
  close(tool.output);
  tool.output = screen_end;
  const auto report_of = [](const char *run) {
    return first_line(input_message(std::string("missing-") + run + ".bin"));
  };
  const auto all_shown = [&report_of](const std::string &shown) {
    for (const char *run : {"a", "b", "c"})
      if (shown.find(report_of(run)) == std::string::npos)
        return false;
    return true;
  };
  std::string screen;
  for (int waited = 0; waited < 20000 && !all_shown(screen); waited += 50)
    screen += without_sequences(read_bytes(tty.controller, 65536, 50));
  EXPECT_TRUE(all_shown(screen)) << screen;
  const auto ended = [this] {
    int count = 0;
    for (const char *run : {"a", "b", "c"})
      count += file_exists(path(std::string("ended-") + run)) ? 1 : 0;
    return count;
  };
  for (int key = 1; key <= 3; ++key) {
    SCOPED_TRACE("key " + std::to_string(key));
    EXPECT_EQ(write(tty.controller, "k", 1), 1);
    for (int i = 0; i < 4000 && ended() < key; ++i)
      usleep(5000);
    usleep(600000);
    EXPECT_EQ(ended(), key);
  }
  screen = "";
  for (int waited = 0;
       waited < 20000 && screen.find("Type:") == std::string::npos;
       waited += 50)
    screen += without_sequences(read_bytes(tty.controller, 65536, 50));
  EXPECT_EQ(write(tty.controller, "hello\r", 6), 6);
  const finished_tool result = finish_tool(tool, "", 20000);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(without_sequences(result.output).find("hello"), std::string::npos)
      << "the console no longer echoes: " << result.output;
  EXPECT_EQ(read_file(path("answer.txt")), "[hello]\r\n");
  close_terminal(tty);
}

// Ctrl-C stays the console's control event during the wait: the tool ends
// as a console program ends on it, with STATUS_CONTROL_C_EXIT (0xC000013A,
// of which Wine gives a POSIX parent the low byte), so that cmd asks whether
// to end a batch job and PowerShell stops its script; never as a key, nor as
// a success.
TEST_F(WindowsConsole, CtrlCEndsTheToolAsAConsoleProgramEnds) {
  SKIP_UNLESS_WINDOWS_TOOLS("a console");
  const finished_tool result = run_on_console(
      tool_command("pairshift", missing_input_args), std::string(1, '\x03'));
  if (result.status == status_timed_out)
    GTEST_SKIP() << "Wine's console gave the tool no Ctrl-C event";
  EXPECT_EQ(result.status, 0xC000013A & 0xFF);
}

} // namespace
