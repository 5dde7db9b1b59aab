// What the tests of the wait on a terminal share: the tool as a job of a
// session leader on a pseudo-terminal, as under a shell, through pairshift
// and a missing input, and what the terminal shows and holds.
#ifndef TESTS_TERMINAL_TEST_H
#define TESTS_TERMINAL_TEST_H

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
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "tool_test.h"

inline const std::string missing_input_text = input_message("missing.bin");

inline const std::vector<std::string> missing_input_args = {"0", "missing.bin",
                                                            "output.bin"};

// A report as a terminal shows it: each line feed made a carriage return
// and a line feed.
inline std::string as_shown(std::string report) {
  for (std::size_t at = report.find('\n'); at != std::string::npos;
       at = report.find('\n', at + 2))
    report.replace(at, 1, "\r\n");
  return report;
}

// What the terminal's screen shows within timeout_ms: read until text has
// come, or the time is up.
inline std::string screen_shows(const terminal &tty, const std::string &text,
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

inline termios settings_of(const terminal &tty) {
  termios settings{};
  EXPECT_EQ(tcgetattr(tty.device, &settings), 0);
  return settings;
}

// Waits until the tool has put the terminal in its one-key mode: a read
// waits for one byte, however long, and the interrupt, quit and stop keys
// are still signals.
inline bool in_key_mode(const terminal &tty) {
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

// One of the runs side by side in a job on a terminal (as `xargs -P3 -o`
// and a worker pool that passes its terminal on start them): run n (from 1)
// reports its missing input missing-n.bin, with its standard input as
// given, and leaves its process ID in pid-n and its exit status in
// status-n.
struct side_by_side_run {
  // The job's terminal, read-write by its own name (fd 3 of the job), or
  // "< /dev/tty", or "< \"$(tty <&3)\"" (its own name, read-only).
  std::string input = "<&3";
  // NAME=value words for this run alone, such as a fault library's.
  std::vector<std::string> environment = {};
  // A redirection of its standard output, which is the job's pipe else.
  std::string output = "";
  // Commands that the run's shell runs first, each %n in them its number.
  std::string before = "";
};

// The job's script, which runs the tool as "$@"; the values of the runs'
// environments go into the job's environment, under names of their own,
// so that no quoting of the script holds them. Staggered, each run after the
// first starts once the file go-n is there, n being its number.
inline std::string
side_by_side_script(const std::vector<side_by_side_run> &side_by_side,
                    bool staggered, std::vector<std::string> &job_environment) {
  std::string script = "exec 3<&0\n";
  for (std::size_t at = 0; at < side_by_side.size(); ++at) {
    const std::string n = std::to_string(at + 1);
    if (staggered && at > 0)
      script += "until [ -e go-" + n + " ]; do sleep 0.05; done\n";
    std::string assignments;
    for (std::size_t word = 0; word < side_by_side[at].environment.size();
         ++word) {
      const std::string &setting = side_by_side[at].environment[word];
      const std::size_t equals = setting.find('=');
      const std::string name = "RUN" + n + "_" + std::to_string(word);
      job_environment.push_back(name + setting.substr(equals));
      assignments += setting.substr(0, equals) + "=\"$" + name + "\" ";
    }
    // A shell starts an asynchronous command with SIGINT and SIGQUIT
    // ignored; a worker pool does not.
    std::string before = side_by_side[at].before;
    for (std::size_t hole = before.find("%n"); hole != std::string::npos;
         hole = before.find("%n", hole))
      before.replace(hole, 2, n);
    script += "( " + before + assignments +
              "env --default-signal=INT,QUIT sh -c 'echo $$ > pid-" + n +
              " && exec \"$@\"' sh \"$@\" 0 missing-" + n + ".bin out.bin " +
              side_by_side[at].input + " " + side_by_side[at].output +
              "; echo $? > status-" + n + " ) &\n";
  }
  return script + "wait\n";
}

// The process ID of run n, once it has started, or 0 if it does not start.
inline pid_t run_pid(const std::string &folder, int n) {
  const std::string file = folder + "/pid-" + std::to_string(n);
  for (int i = 0; i < 4000; ++i) {
    const std::string pid = read_file(file);
    if (!pid.empty() && pid.back() == '\n')
      return static_cast<pid_t>(std::stol(pid));
    usleep(5000);
  }
  return 0;
}

// Sends run n the signal; a run that left no process ID fails the case,
// rather than the signal going to the test's own process group.
inline void signal_run(const std::string &folder, int n, int signal_number) {
  const pid_t pid = run_pid(folder, n);
  ASSERT_GT(pid, 0) << "run " << n << " left no process ID";
  ASSERT_EQ(kill(pid, signal_number), 0);
}

// The exit status that run n left, "" while it runs.
inline std::string run_status(const std::string &folder, int n) {
  return read_file(folder + "/status-" + std::to_string(n));
}

// Run n's report as the terminal shows it.
inline std::string shown_report_of_run(int n) {
  return as_shown(input_message("missing-" + std::to_string(n) + ".bin"));
}

// Reads the terminal's screen into screen until it shows run n's report
// whole, for 20 s at most, or until the run has ended without it (a tool
// that did not start shows nothing more); whether it shows.
inline ::testing::AssertionResult until_run_shown(const terminal &tty,
                                                  const std::string &folder,
                                                  int n, std::string &screen) {
  const std::string shown = shown_report_of_run(n);
  for (int waited = 0;
       waited < 20000 && screen.find(shown) == std::string::npos &&
       run_status(folder, n).empty();
       waited += 50)
    screen += read_bytes(tty.controller, 4096, 50);
  if (screen.find(shown) != std::string::npos)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "run " << n << " is not shown whole: " << screen;
}

// Whether the condition holds within timeout_ms, looked at every 5 ms.
inline bool within(int timeout_ms, const std::function<bool()> &holds) {
  for (int waited = 0; waited < timeout_ms; waited += 5) {
    if (holds())
      return true;
    usleep(5000);
  }
  return holds();
}

// How many of the runs have ended.
inline int runs_ended(const std::string &folder, int run_count) {
  int ended = 0;
  for (int n = 1; n <= run_count; ++n)
    ended += run_status(folder, n).empty() ? 0 : 1;
  return ended;
}

// Waits until that many runs have ended, at most timeout_ms.
inline bool until_runs_ended(const std::string &folder, int run_count,
                             int count, int timeout_ms) {
  return within(timeout_ms,
                [&] { return runs_ended(folder, run_count) >= count; });
}

// The fields of /proc/PID/stat from the state on (the third field, past
// the name in parentheses, which may hold spaces), "" once it has gone.
inline std::string stat_from_state(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t end_of_name = stat.rfind(')');
  return end_of_name != std::string::npos && end_of_name + 2 < stat.size()
             ? stat.substr(end_of_name + 2)
             : "";
}

// The state letter that /proc gives the process ('S', 'T', 'Z'), or '?'
// once it has gone.
inline char process_state(pid_t pid) {
  const std::string fields = stat_from_state(pid);
  return fields.empty() ? '?' : fields[0];
}

// Waits until the process is in one of the states, at most timeout_ms.
inline bool until_state(pid_t pid, const std::string &states, int timeout_ms) {
  return within(timeout_ms, [&] {
    return states.find(process_state(pid)) != std::string::npos;
  });
}

// The system call that the process waits in, as /proc/PID/syscall shows
// it: its number, then its arguments; nothing when it runs or has gone.
inline std::vector<std::string> system_call_of(pid_t pid) {
  std::istringstream line(
      read_file("/proc/" + std::to_string(pid) + "/syscall"));
  std::vector<std::string> words;
  for (std::string word; line >> word;)
    words.push_back(word);
  return words;
}

// Waits until the process waits in the system call of that number, at most
// timeout_ms.
inline bool until_in_system_call(pid_t pid, long number, int timeout_ms) {
  return within(timeout_ms, [&] {
    const std::vector<std::string> call = system_call_of(pid);
    return !call.empty() && call[0] == std::to_string(number);
  });
}

// Waits until the process waits in pselect with a time limit (its fifth
// argument, the timeout, not null), at most timeout_ms: the wait for a
// key's next byte.
inline bool until_in_timed_wait(pid_t pid, int timeout_ms) {
  std::vector<std::string> calls = {std::to_string(SYS_pselect6)};
#if defined(SYS_pselect6_time64)
  calls.push_back(std::to_string(SYS_pselect6_time64));
#endif
  return within(timeout_ms, [&] {
    const std::vector<std::string> call = system_call_of(pid);
    return call.size() > 5 &&
           std::find(calls.begin(), calls.end(), call[0]) != calls.end() &&
           call[5] != "0x0";
  });
}

#ifndef TERMINAL_PROBE
#error "TERMINAL_PROBE names the terminal probe, from the test's folder"
#endif

// Whether the tools, as they are started here (by the launcher, through
// the emulator), learn the terminal behind /dev/tty, and so take turns
// through it: the probe (tests/terminal_probe.cpp) asks once, as a job on a
// terminal with /dev/tty as its standard input.
inline bool tools_see_behind_dev_tty(const std::string &folder) {
  static int seen = -1;
  if (seen >= 0)
    return seen == 1;
  const terminal tty = open_terminal();
  if (tty.device < 0)
    return false;
  std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$@\" < /dev/tty",
                                      "sh"};
  for (const std::string &word : tool_launcher())
    command.push_back(word);
  command.push_back(beside_test_binary(TERMINAL_PROBE));
  const terminal_job job = start_terminal_job(command, folder, tty);
  const std::string answer = read_output_until(job.tool, "\n", 20000);
  end_terminal_job(job);
  close_terminal(tty);
  seen = answer == "device\n" ? 1 : 0;
  return seen == 1;
}

// The reason a case or a row about the turns through /dev/tty is left out.
inline const char *const no_device_behind_dev_tty =
    "the tools as run here do not learn the terminal behind /dev/tty (an "
    "emulator that does not pass TIOCGDEV on), and take no turns through it";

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
    child_setup setup{false, false, environment};
    setup.foreground_kept = foreground_kept;
    waiting.job =
        start_terminal_job(prefix, folder, waiting.tty, in_foreground, setup);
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

  // fg: the job continues in the foreground, back in its one-key mode, and
  // shows its report again below what the shell printed, on the terminal
  // alone.
  void bring_back_to_the_foreground() {
    continue_in_foreground(waiting.job);
    EXPECT_TRUE(WIFCONTINUED(next_change(waiting.job, 20000)));
    ASSERT_TRUE(in_key_mode(waiting.tty));
    const std::string again = "\r\n" + as_shown(missing_input_text);
    EXPECT_EQ(screen_shows(waiting.tty, again, 20000), again);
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
  // The job's leader leaves the foreground with the job when it stops.
  bool foreground_kept = false;
};

#endif
