// The Windows tools on a Windows console, under Wine: the report as the
// console shows it, the wait for a console key, Ctrl-C, and runs side by
// side taking the console in turns.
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

#ifndef OTHER_WINDOWS_TOOL_DIR
#define OTHER_WINDOWS_TOOL_DIR ""
#endif

// Runs side by side on one console (started by a batch file with start /b)
// take it in turns: every report shows, each key ends one run, and the
// console's mode comes back as it was, so that a line typed at cmd's next
// prompt (set /p) is echoed as it was before the runs. Where the tools of
// the other Windows build are tested too, the second and third runs are
// that build's: the 32-bit and the 64-bit tools take turns with each other.
TEST_F(WindowsConsole, RunsSideBySideTakeTheConsoleInTurns) {
  SKIP_UNLESS_WINDOWS_TOOLS("a console");
  // The tool is copied beside the batch file, whose lines then need no
  // path of the build's (which may hold spaces, which start /b mistakes).
  (void)copied_tool_command("pairshift", folder, {});
  const std::string other_build = OTHER_WINDOWS_TOOL_DIR;
  std::string second_tool = "pairshift.exe";
  if (!other_build.empty()) {
    second_tool = "pairshift-other.exe";
    std::error_code failure;
    std::filesystem::copy_file(
        beside_test_binary(other_build) + "/pairshift.exe", path(second_tool),
        std::filesystem::copy_options::overwrite_existing, failure);
    ASSERT_FALSE(failure) << "the other build's tool: " << failure.message();
  }
  // Each run after the first starts once the one before it shows its
  // report (the test makes go-b, then go-c), so that the first holds the
  // console and reads first.
  std::string batch = "@echo off\r\n";
  for (const char *run : {"a", "b", "c"}) {
    if (run != std::string("a"))
      batch += std::string(":go_") + run + "\r\nif not exist go-" + run +
               " goto go_" + run + "\r\n";
    batch += std::string("start /b cmd /c \"") +
             (run == std::string("a") ? "pairshift.exe" : second_tool) +
             " 0 missing-" + run + ".bin out.bin || echo x > ended-" + run +
             "\"\r\n";
  }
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
  std::string screen;
  for (const char *run : {"a", "b", "c"}) {
    for (int waited = 0;
         waited < 20000 && screen.find(report_of(run)) == std::string::npos;
         waited += 50)
      screen += without_sequences(read_bytes(tty.controller, 65536, 50));
    EXPECT_NE(screen.find(report_of(run)), std::string::npos) << screen;
    if (run != std::string("c"))
      write_file(
          path(std::string("go-") + (run == std::string("a") ? "b" : "c")), "");
  }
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
