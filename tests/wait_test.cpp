// The wait after a report, through pairshift and a missing input: on a
// terminal where the tool is a job of a session leader, as under a shell,
// and on pipes.
#include <algorithm>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "tool_test.h"

namespace {

const char *const missing_input_text =
    "Cannot find input file \"missing.bin\"\nPress a key to continue..";

const std::vector<std::string> missing_input_args = {"0", "missing.bin",
                                                     "output.bin"};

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

// Waits until the tool has put the terminal in its one-key mode.
bool in_key_mode(const terminal &tty) {
  for (int i = 0; i < 4000; ++i) {
    const termios now = settings_of(tty);
    if ((now.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 &&
        (now.c_iflag & IXON) == 0)
      return true;
    usleep(1000);
  }
  return false;
}

class WaitForKey : public ToolTest {
protected:
  void TearDown() override {
    stop_waiting();
    if (waiting.tty.controller >= 0)
      close_terminal(waiting.tty);
    ToolTest::TearDown();
  }

  // Ends the job, if there is one, so that the next case can start its own.
  void stop_waiting() {
    if (started)
      end_terminal_job(waiting.job);
    started = false;
  }

  // Opens the terminal; what is typed before start_waiting is typed ahead.
  void open_odd_terminal() {
    waiting.tty = open_terminal();
    ASSERT_GE(waiting.tty.device, 0);
    termios odd = settings_of(waiting.tty);
    odd.c_cc[VERASE] = '\b';
    odd.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    odd.c_iflag |= IXANY;
    ASSERT_EQ(tcsetattr(waiting.tty.device, TCSANOW, &odd), 0);
    waiting.before = settings_of(waiting.tty);
  }

  // The tool has shown its message and waits: in the foreground, in its
  // one-key mode.
  void start_waiting(bool in_foreground = true) {
    if (waiting.tty.controller < 0)
      open_odd_terminal();
    waiting.job =
        start_terminal_job(tool_command("pairshift", missing_input_args),
                           folder, waiting.tty, in_foreground);
    started = true;
    ASSERT_GT(waiting.job.tool.pid, 0);
    EXPECT_EQ(read_output_until(waiting.job.tool, "continue..", 20000),
              missing_input_text);
    if (in_foreground) {
      ASSERT_TRUE(in_key_mode(waiting.tty));
    }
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
    EXPECT_EQ(kill(waiting.job.tool.pid, SIGTSTP), 0);
    EXPECT_TRUE(WIFSTOPPED(next_change(waiting.job, 20000)));
    const termios shell = set_shell_settings();
    continue_in_background(waiting.job);
    EXPECT_TRUE(WIFCONTINUED(next_change(waiting.job, 20000)));
    const int stopped = next_change(waiting.job, 20000);
    EXPECT_TRUE(WIFSTOPPED(stopped) && WSTOPSIG(stopped) == SIGTTIN) << stopped;
    return shell;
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

TEST_F(WaitForKey, ASignalThatEndsTheToolGivesTheTerminalBackFirst) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  const signal_case ending[] = {
      {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},
      {SIGTERM, "SIGTERM"}, {SIGALRM, "SIGALRM"}, {SIGUSR1, "SIGUSR1"},
      {SIGUSR2, "SIGUSR2"}, {SIGPIPE, "SIGPIPE"}, {SIGVTALRM, "SIGVTALRM"},
      {SIGPROF, "SIGPROF"}, {SIGXCPU, "SIGXCPU"},
  };
  for (const signal_case &sig : ending) {
    SCOPED_TRACE(sig.name);
    start_waiting();
    ASSERT_EQ(kill(waiting.job.tool.pid, sig.number), 0);
    const int change = next_change(waiting.job, 20000);
    EXPECT_TRUE(WIFSIGNALED(change) && WTERMSIG(change) == sig.number)
        << change;
    EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
    stop_waiting();
  }
}

TEST_F(WaitForKey,
       AStoppedToolLeavesTheTerminalAsItWasAndWaitsOnWhenContinued) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  SKIP_UNDER_LAUNCHER("a launcher such as valgrind does not stop on SIGTSTP");
  const signal_case stopping[] = {
      {SIGTSTP, "SIGTSTP"}, {SIGTTIN, "SIGTTIN"}, {SIGTTOU, "SIGTTOU"}};
  for (const signal_case &sig : stopping) {
    SCOPED_TRACE(sig.name);
    start_waiting();
    ASSERT_EQ(kill(waiting.job.tool.pid, sig.number), 0);
    const int stopped = next_change(waiting.job, 20000);
    EXPECT_TRUE(WIFSTOPPED(stopped) && WSTOPSIG(stopped) == sig.number)
        << stopped;
    EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
    continue_in_foreground(waiting.job);
    EXPECT_TRUE(WIFCONTINUED(next_change(waiting.job, 20000)));
    EXPECT_TRUE(in_key_mode(waiting.tty));
    type("k");
    expect_ended_by_key();
    EXPECT_EQ(left_on_terminal(), "") << "the key was echoed or left";
    stop_waiting();
  }
}

// Stopped, then continued in the background (bg), the tool leaves the
// terminal to the shell: its next read stops it again, and when it is
// killed the shell's settings stay as the shell set them.
TEST_F(WaitForKey, AJobSentToTheBackgroundLeavesTheShellsSettingsAlone) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  SKIP_UNDER_LAUNCHER("a launcher such as valgrind does not stop on SIGTSTP");
  start_waiting();
  const termios shell = stop_and_send_to_background();
  EXPECT_TRUE(same_settings(settings_of(waiting.tty), shell));
  kill_job();
  EXPECT_TRUE(same_settings(settings_of(waiting.tty), shell))
      << "the tool wrote settings into the shell's terminal";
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
  type("k");
  const int change = next_change(waiting.job, 20000);
  EXPECT_TRUE(WIFEXITED(change) && WEXITSTATUS(change) == 66) << change;
  EXPECT_TRUE(same_settings(settings_of(waiting.tty), shell));
}

// Started with &, the tool never owns the terminal: it changes nothing,
// stops at its first read, and when killed leaves the settings that the
// shell has set since.
TEST_F(WaitForKey, AJobStartedInTheBackgroundNeverChangesTheTerminal) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  SKIP_UNDER_LAUNCHER("a launcher such as valgrind does not stop on SIGTTIN");
  start_waiting(false);
  const int stopped = next_change(waiting.job, 20000);
  EXPECT_TRUE(WIFSTOPPED(stopped) && WSTOPSIG(stopped) == SIGTTIN) << stopped;
  EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
  const termios shell = set_shell_settings();
  kill_job();
  EXPECT_TRUE(same_settings(settings_of(waiting.tty), shell))
      << "the tool wrote settings into the shell's terminal";
}

// SIGSTOP cannot be caught; the shell sets the terminal to its own mode
// while the job is stopped, and SIGCONT brings the one-key mode back.
TEST_F(WaitForKey, AfterSigstopSigcontPutsTheOneKeyModeBack) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  SKIP_UNDER_LAUNCHER("valgrind does not always pass SIGCONT on to the tool");
  start_waiting();
  ASSERT_EQ(kill(waiting.job.tool.pid, SIGSTOP), 0);
  EXPECT_TRUE(WIFSTOPPED(next_change(waiting.job, 20000)));
  ASSERT_EQ(tcsetattr(waiting.tty.device, TCSANOW, &waiting.before), 0);
  continue_in_foreground(waiting.job);
  EXPECT_TRUE(WIFCONTINUED(next_change(waiting.job, 20000)));
  EXPECT_TRUE(in_key_mode(waiting.tty));
  type("k");
  expect_ended_by_key();
}

TEST_F(WaitForKey, AKeyThatSendsSeveralBytesIsTakenWhole) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  const std::pair<const char *, std::string> keys[] = {
      {"Up", "\x1b[A"},
      {"F1", "\x1bOP"},
      {"e acute", "\xc3\xa9"},
      {"euro", "\xe2\x82\xac"},
  };
  for (const auto &[name, bytes_sent] : keys) {
    SCOPED_TRACE(name);
    start_waiting();
    type(bytes_sent);
    expect_ended_by_key();
    EXPECT_EQ(left_on_terminal(), "");
    stop_waiting();
    close_terminal(waiting.tty);
    waiting.tty = {-1, -1};
  }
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

// Ctrl-S and Ctrl-Q (flow control), Ctrl-V and Ctrl-O (which BSD terminals
// take for themselves unless IEXTEN is off).
TEST_F(WaitForKey, ControlKeysThatTerminalsTakeAreKeys) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  for (const char *key : {"\x13", "\x11", "\x16", "\x0f"}) {
    SCOPED_TRACE(int{key[0]});
    start_waiting();
    type(key);
    expect_ended_by_key();
    stop_waiting();
  }
}

TEST_F(WaitForKey, ANonBlockingTerminalIsWaitedOnAndLeftNonBlocking) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  open_odd_terminal();
  ASSERT_EQ(fcntl(waiting.tty.device, F_SETFL, O_NONBLOCK), 0);
  start_waiting();
  EXPECT_TRUE(still_waiting());
  type("k");
  expect_ended_by_key();
  EXPECT_TRUE(fcntl(waiting.tty.device, F_GETFL) & O_NONBLOCK);
}

class WaitOnPipe : public ToolTest {};

TEST_F(WaitOnPipe, ANonBlockingPipeIsWaitedOnAndLeftNonBlocking) {
  SKIP_FOR_WINDOWS_TOOLS("O_NONBLOCK");
  int input_pipe[2];
  ASSERT_EQ(pipe(input_pipe), 0);
  ASSERT_EQ(fcntl(input_pipe[0], F_SETFL, O_NONBLOCK), 0);
  const started_tool tool = start_tool(
      tool_command("pairshift", missing_input_args), folder, input_pipe[0]);
  const std::string shown = read_output_until(tool, "continue..", 20000);
  EXPECT_EQ(shown, missing_input_text);
  EXPECT_TRUE(still_running_after(tool, 300));
  ASSERT_EQ(write(input_pipe[1], "x", 1), 1);
  EXPECT_EQ(finish_tool(tool, shown, 20000).status, 66);
  EXPECT_TRUE(fcntl(input_pipe[0], F_GETFL) & O_NONBLOCK);
  close(input_pipe[0]);
  close(input_pipe[1]);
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

// The Windows tools on a Windows console: Wine makes one of a terminal that
// is both standard input and output of a session's leader. The command
// line and the console both read UTF-8 only in a UTF-8 locale.
class WindowsConsole : public ToolTest {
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
    const std::string shown = read_output_until(tool, "continue..", 20000);
    if (!key.empty()) {
      EXPECT_EQ(write(tty.controller, key.data(), key.size()),
                static_cast<ssize_t>(key.size()));
    }
    finished_tool result = finish_tool(tool, shown, 20000);
    close_terminal(tty);
    return result;
  }

  // The tool's command line as cmd reads it: a Windows path, then the
  // arguments, then a redirection of standard input. Each is a word of its
  // own, so that Wine puts the path in quotes when it holds a space.
  std::vector<std::string> through_cmd(const std::string &tool,
                                       const std::vector<std::string> &args) {
    std::string program = tool_command(tool, {}).back();
    std::replace(program.begin(), program.end(), '/', '\\');
    std::vector<std::string> command = tool_launcher();
    command.insert(command.end(), {"cmd", "/c", "Z:" + program});
    command.insert(command.end(), args.begin(), args.end());
    command.insert(command.end(), {"<", "NUL"});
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
  EXPECT_NE(result.output.find("Cannot find input file \"missing.bin\""),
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
  EXPECT_NE(result.output.find("Cannot find input file \"" + name + "\""),
            std::string::npos)
      << result.output;
}

// Ctrl-C ends the wait as any key does, with the report's status, never
// as a success.
TEST_F(WindowsConsole, CtrlCEndsTheWaitWithTheFailureStatus) {
  SKIP_UNLESS_WINDOWS_TOOLS("a console");
  const finished_tool result = run_on_console(
      tool_command("pairshift", missing_input_args), std::string(1, '\x03'));
  EXPECT_EQ(result.status, 66);
}

} // namespace
