// The wait without a terminal: one byte of any other standard input, the
// rest left for the next reader, and at once at its end; a successful run
// never reads standard input.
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
  SKIP_UNLESS_STRACE_SEES_THE_TOOL("the calls must be the tool's");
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

} // namespace
