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
#include <string>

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
};

#endif
