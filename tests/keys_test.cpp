// Keys and the terminal: one key ends the wait, whole, whatever its bytes
// and however they come; what was typed before does not count; a terminal
// that is not the tool's stays in line mode; --help and --version answer at
// once.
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

class Keys : public WaitForKey {};

// Every key ends the wait, whole, and leaves nothing of itself on the
// terminal, whether its bytes come in one write or each 150 ms after the one
// before (a slow link, a busy machine): the tool tells a key by what its
// bytes are. What follows a key stays for the shell. The terminal's
// interrupt and quit keys are no keys: they end the tool by their signals,
// with the terminal given back.
TEST_F(Keys, EveryKeyEndsTheWaitWholeHoweverItsBytesCome) {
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

// The tool takes the terminal, dropping what was typed ahead, before its
// report shows, so that a key typed the moment the prompt appears ends the
// wait, however slowly the tool goes on: each of its tcflush calls is held
// 0.5 s, and the calls that look at files 0.3 s, one of which comes between
// the prompt and the read.
TEST_F(Keys, AKeyTypedTheMomentThePromptShowsEndsTheWait) {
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

TEST_F(Keys, AKeyTypedBeforeTheMessageDoesNotEndTheWait) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  open_odd_terminal();
  type("a");
  start_waiting();
  EXPECT_TRUE(still_waiting());
  type("b");
  expect_ended_by_key();
}

// A continue that interrupts the wait (kill -CONT, a continue in the
// foreground) leaves no trace in how a key is read: a lone Esc after it
// still ends the wait, half a second on, as it always does.
TEST_F(Keys, ALoneEscAfterAContinueEndsTheWait) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  SKIP_UNDER_LAUNCHER("valgrind does not always pass SIGCONT on to the tool");
  start_waiting();
  ASSERT_EQ(kill(waiting.job.tool.pid, SIGCONT), 0);
  const std::string again = "\r\n" + as_shown(missing_input_text);
  EXPECT_EQ(screen_shows(waiting.tty, again, 20000), again);
  type("\x1b");
  expect_ended_by_key();
}

// A terminal that hangs up during the wait, SIGHUP ignored as under nohup:
// while the report is on its way to it (standard output the null device,
// the hang-up made while the tool takes the terminal), where the report's
// failed write is not tried again and again; or inside a key's bytes, while
// the tool waits for the key's next byte, where the end that the reads then
// meet is no byte of the key (the memcheck workflow sees one taken). Either
// way the tool ends with the report's status.
TEST_F(Keys, ATerminalThatHangsUpEndsTheRun) {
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
      {"inside a key", nullptr, nullptr, "\x1b"},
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
      // A launcher's own calls are not the tool's, and those of a tool
      // of another machine are told by other numbers.
      if (tools_run_natively()) {
        ASSERT_TRUE(until_in_timed_wait(tool.pid, 300))
            << "the tool does not wait for the key's next byte";
      }
    }
    close(waiting.tty.controller);
    waiting.tty.controller = -1;
    EXPECT_EQ(finish_tool(tool, "", 20000).status, 66);
    close(waiting.tty.device);
    waiting.tty = {-1, -1};
  }
}

TEST_F(Keys, ANonBlockingTerminalIsWaitedOnAndLeftNonBlocking) {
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

// A terminal that is standard input but not the tool's controlling
// terminal is not the tool's to set: it stays in line mode, where a line or
// Ctrl-D ends the wait. The tool takes that line, and what follows stays for
// the next reader: a Ctrl-D too, which Linux keeps in the line as a NUL.
TEST_F(Keys, ATerminalThatIsNotTheControllingOneStaysInLineMode) {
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
TEST_F(Keys, AnInterruptedTerminalCallIsRetriedAndAFailedOneIsNot) {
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

// A read of the terminal that fails (as a read of a terminal that has hung
// up does) ends the wait at once, with the report's status: it is not tried
// again and again. The tool reads once the terminal has something for it: a
// key, which the failed read leaves where it was. One that fails inside a
// key's bytes ends it too, and what follows stays for the shell.
TEST_F(Keys, AFailedReadOfTheTerminalEndsTheWait) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal and a preloaded library");
  struct failed_read {
    const char *fault;
    const char *typed; // once the wait has begun
    const char *left;
  };
  const failed_read cases[] = {
      {"SHIFTTOOLS_FAIL_READ=1", "k", "k"},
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

// --help and --version alone answer at once on a terminal too, and from a
// command substitution (`v=$(pairshift --version)`): status 0 with no key
// typed, the text on standard output, nothing on the terminal, and the
// terminal's settings untouched.
TEST_F(Keys, TheHelpAndTheVersionAnswerAtOnce) {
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

// One key ends the wait on a terminal of the tool's own session, with its
// default settings: no Enter, no echo; Ctrl-C is the interrupt, which ends
// the tool by SIGINT. The terminal's settings come back as they were.
TEST_F(Keys, OneKeyWithoutEnterEndsTheWait) {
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

} // namespace
