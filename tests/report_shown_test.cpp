// Where a report goes: standard output, or standard error when standard
// output is the input or the output, never into either file; and on the
// terminal that the key is read from as well, unless its stream is that
// terminal. A report that cannot be written is lost, and the tool still
// ends with its status.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "file_safety_test.h"
#include "terminal_test.h"

namespace {

// The file cases need no terminal; those on one skip without it.
class ReportShown : public WaitForKey {
protected:
  void SetUp() override { ToolTest::SetUp(); }
};

// Makes path a sparse file of the largest size that its file system takes,
// found by halving, and tells whether an append to it then fails with EFBIG.
bool grow_to_the_largest_size(const std::string &path) {
  // SIGXFSZ is ignored, should a resource limit be lower than the file
  // system's.
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    sigaction(SIGXFSZ, &old, nullptr);
    return false;
  }
  off_t taken = 0;
  off_t refused = std::numeric_limits<off_t>::max();
  while (refused - taken > 1) {
    const off_t middle = taken + (refused - taken) / 2;
    if (ftruncate(fd, middle) == 0)
      taken = middle;
    else
      refused = middle;
  }
  const bool sized = ftruncate(fd, taken) == 0;
  close(fd);
  const int appending = open(path.c_str(), O_WRONLY | O_APPEND);
  const bool too_large =
      sized && appending >= 0 && write(appending, "x", 1) < 0 && errno == EFBIG;
  sigaction(SIGXFSZ, &old, nullptr);
  if (appending >= 0)
    close(appending);
  return too_large;
}

// A run as nobody when the tests run as root, which reads every file: from
// a copy of the tool in the folder, which is opened to it.
finished_tool run_as_an_ordinary_user(const std::vector<std::string> &prefix,
                                      const char *tool,
                                      const std::vector<std::string> &args,
                                      const std::string &folder) {
  const bool as_root = geteuid() == 0;
  std::vector<std::string> command = prefix;
  for (const std::string &word : as_root
                                     ? copied_tool_command(tool, folder, args)
                                     : tool_command(tool, args))
    command.push_back(word);
  return run_command(command, folder, "", {false, as_root, {}});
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
TEST_F(ReportShown, AReportThatWouldNotShowShowsOnTheTerminalThatWaits) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  SKIP_WITHOUT_TERMINAL();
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
    int times_shown = 1; // on the terminal
  };
  // A path longer than the 4 KiB that a report is kept whole in: the
  // report goes out in pieces.
  const std::string long_path(5000, 'x');
  const std::vector<std::string> long_path_args = {"0", long_path,
                                                   "output.bin"};
  const std::string long_report = input_message(long_path);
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
      // Another terminal opened after the waiting one, of a higher number.
      {"> \"$LATER_TERMINAL\"", missing_input_args, nullptr, missing_input,
       true, 66},
      // A report longer than 4 KiB shows whole, and into its file whole.
      {"> log.txt", long_path_args, "log.txt", long_report, true, 66},
      // Standard input and output the waiting terminal, read-only: the
      // report's write fails, and the terminal shows it all the same.
      {"3< \"$(tty)\" <&3 1<&3", missing_input_args, nullptr, missing_input,
       true, 66},
      {"3< \"$(tty)\" <&3 1<&3", long_path_args, nullptr, long_report, true,
       66},
      // Standard input the terminal read-only, which cannot be looked at:
      // standard output, the terminal too, is taken for another, and the
      // report shows twice rather than not at all.
      {"< \"$(tty)\" > \"$(tty)\"", missing_input_args, nullptr, missing_input,
       true, 66, true, "SHIFTTOOLS_FAIL_FSTAT=read", "fstat failed", 2},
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
    const terminal later = open_terminal();
    ASSERT_GE(later.device, 0);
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
    setup.environment.push_back(std::string("LATER_TERMINAL=") +
                                ttyname(later.device));
    waiting.job = start_terminal_job(command, folder, waiting.tty, true, setup);
    started = true;
    ASSERT_GT(waiting.job.tool.pid, 0);
    const std::string on_screen = as_shown(c.report);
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
    std::string shown_times;
    for (int time = 0; time < c.times_shown; ++time)
      shown_times += on_screen;
    EXPECT_EQ(screen, c.on_terminal ? shown_times : "");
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
    close_terminal(later);
  }
  close_terminal(other);
}

// Eight runs side by side with standard output the terminal, started at one
// moment (held at a barrier until all have been forked): every report shows
// whole on the screen, in one piece, never mixed with another's.
TEST_F(ReportShown, ReportsOfRunsStartedAtOnceShowWhole) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal and a FIFO");
  SKIP_WITHOUT_TERMINAL();
  constexpr int run_count = 8;
  ASSERT_EQ(mkfifo(path("barrier.fifo").c_str(), 0600), 0);
  side_by_side_run run;
  run.output = ">&3";
  run.before = ": > ready-%n && cat barrier.fifo > /dev/null && ";
  open_odd_terminal();
  child_setup setup;
  const std::string script = side_by_side_script(
      std::vector<side_by_side_run>(run_count, run), false, setup.environment);
  waiting.job = start_terminal_job(in_shell(script, "pairshift", {}), folder,
                                   waiting.tty, true, setup);
  started = true;
  ASSERT_GT(waiting.job.tool.pid, 0);
  for (int n = 1; n <= run_count; ++n)
    (void)within(
        20000, [&] { return file_exists(path("ready-" + std::to_string(n))); });
  // Opened here once every run waits to open it (the job, which this
  // process forked, would hold it too), so that every run's read of it
  // then waits for its close, and all go on at once.
  const int barrier = open(path("barrier.fifo").c_str(), O_RDWR);
  ASSERT_GE(barrier, 0);
  usleep(200000);
  close(barrier);
  std::string screen;
  std::string all_reports;
  for (int n = 1; n <= run_count; ++n) {
    all_reports += shown_report_of_run(n);
    ASSERT_TRUE(until_run_shown(waiting.tty, folder, n, screen));
  }
  screen += read_bytes(waiting.tty.controller, 65536, 300);
  EXPECT_EQ(screen.size(), all_reports.size()) << screen;
  type(std::string(run_count, 'k'));
  EXPECT_TRUE(until_runs_ended(folder, run_count, run_count, 20000));
  const int change = next_change(waiting.job, 20000);
  EXPECT_TRUE(WIFEXITED(change) && WEXITSTATUS(change) == 0) << change;
  started = false;
  EXPECT_TRUE(same_settings(settings_of(waiting.tty), waiting.before));
}

// A report whose reader has gone (`pairshift 0 missing.bin out.bin | true`)
// is lost, but the tool still ends with the status of its report, not by
// SIGPIPE. The same standard output ends a shell's printf by SIGPIPE: the
// pipe's reader is gone indeed. So does a report into a file past the
// file-size limit, not by SIGXFSZ.
TEST_F(ReportShown, AReportThatCannotBeWrittenEndsWithTheReportsStatus) {
  SKIP_FOR_WINDOWS_TOOLS("SIGPIPE");
  child_setup reader_gone;
  reader_gone.output_reader_gone = true;
  const finished_tool printf_run =
      run_command({"/bin/sh", "-c", "printf x"}, folder, "", reader_gone);
  ASSERT_EQ(printf_run.status, -SIGPIPE) << "the pipe's reader is not gone";
  struct refusal {
    const char *tool;
    std::vector<std::string> args;
    std::string input; // of input.bin
    int status;
  };
  const refusal refusals[] = {
      {"pairshift", {}, "", 64},
      {"pairshift", {"0", "missing.bin", "output.bin"}, "", 66},
      {"listshift",
       {"0", "input.bin", "no/such/folder/out.bin"},
       bytes(samples[1].input),
       73},
      {"pairshift", {"0", "input.bin", "output.bin"}, bytes("12 34"), 65},
      {"listshift",
       {"0", "input.bin", "/dev/full"},
       bytes(samples[1].input),
       74},
  };
  for (const refusal &r : refusals) {
    SCOPED_TRACE(std::string(r.tool) + ", status " + std::to_string(r.status));
    write_old_file(path("input.bin"), r.input);
    const finished_tool result =
        run_command(tool_command(r.tool, r.args), folder, "", reader_gone);
    EXPECT_EQ(result.status, r.status);
    expect_unchanged(path("input.bin"), r.input);
  }
  // Standard input and output closed: the files take their descriptors,
  // and a look at a closed standard output, which fails, is no identity (the
  // memcheck workflow tells one read from what the failed look left).
  write_old_file(path("input.bin"), bytes("12 34"));
  const std::vector<std::string> closed = in_shell(
      "exec \"$@\" <&- >&-", "pairshift", {"0", "input.bin", "output.bin"});
  EXPECT_EQ(run_command(closed, folder).status, 65);
  expect_unchanged(path("input.bin"), bytes("12 34"));
  if (!tool_launcher().empty())
    return; // the limit would be the launcher's too
  write_file(path("log.txt"), "");
  const std::vector<std::string> limited =
      in_shell("ulimit -f 0 && exec \"$@\" >> log.txt", "pairshift",
               {"0", "missing.bin", "output.bin"});
  EXPECT_EQ(run_command(limited, folder).status, 66);
  EXPECT_EQ(read_file(path("log.txt")), "");
}

// A file of its file system's largest size, appended to, fails with EFBIG
// and raises no SIGXFSZ: there is then no signal to drop, and the tool must
// not wait for one before it ends with the report's status.
TEST_F(ReportShown, AReportAppendedToAFileOfTheLargestSizeIsLost) {
  SKIP_FOR_WINDOWS_TOOLS("SIGXFSZ");
  if (!grow_to_the_largest_size(path("full.log")))
    GTEST_SKIP() << "an append to a file of the largest size that this file "
                    "system takes does not fail with EFBIG here";
  for (const char *tool : {"pairshift", "listshift"}) {
    SCOPED_TRACE(tool);
    const std::vector<std::string> appended = in_shell(
        "exec \"$@\" >> full.log", tool, {"0", "missing.bin", "output.bin"});
    EXPECT_EQ(run_command(appended, folder).status, 66);
  }
}

// Standard output may be the input file itself: appended to (>>), opened at
// its start (1<>), or under another name (a hard link). A report then goes
// to standard error, never into the input, with its status and its wait;
// and nowhere when standard error is the input too.
TEST_F(ReportShown, AReportNeverReachesTheInput) {
  // Wine gives a handle made from an inherited descriptor no volume serial
  // number, so no such handle can be told to be the input there.
  SKIP_FOR_WINDOWS_TOOLS("a standard output that Wine identifies");
  struct how_case {
    const char *redirections; // of the tool's standard output and error
    bool shown_on_error;
  };
  const how_case hows[] = {
      {">> input.bin 2> errors.txt", true},
      {"1<> input.bin 2> errors.txt", true},
      {">> hard.bin 2> errors.txt", true},
      {">> input.bin 2>> input.bin", false},
  };
  struct why_case {
    const char *tool;
    std::string input;
    const char *output;
    int status;
    std::string message;
  };
  const std::string list = bytes(samples[1].input);
  const why_case whys[] = {
      {"listshift", list, "/dev/stdout", 73, same_file_message("/dev/stdout")},
      {"pairshift", bytes(samples[0].input), "no/such/folder/out.bin", 73,
       output_message("no/such/folder/out.bin")},
      {"pairshift", bytes("12 34"), "output.bin", 65,
       short_input_message("input.bin")},
      {"listshift", bytes("00 01 00 02"), "output.bin", 65,
       unended_input_message("input.bin")},
  };
  for (const how_case &how : hows)
    for (const why_case &why : whys) {
      SCOPED_TRACE(std::string(why.tool) + " onto " + why.output + ", " +
                   how.redirections);
      write_old_file(path("input.bin"), why.input);
      unlink(path("hard.bin").c_str());
      ASSERT_EQ(link(path("input.bin").c_str(), path("hard.bin").c_str()), 0);
      write_file(path("errors.txt"), "");
      const std::vector<std::string> command =
          in_shell(std::string("exec \"$@\" ") + how.redirections, why.tool,
                   {"0", "input.bin", why.output});
      int input_pipe[2];
      ASSERT_EQ(pipe(input_pipe), 0);
      const started_tool tool = start_tool(command, folder, input_pipe[0]);
      close(input_pipe[0]);
      // The message has come, or (shown nowhere) the tool has had its time.
      bool shown = false;
      for (int i = 0; i < 4000 && !shown && still_running_after(tool, 5); ++i)
        shown = how.shown_on_error
                    ? read_file(path("errors.txt")) == why.message
                    : i >= 60;
      EXPECT_TRUE(shown) << read_file(path("errors.txt"));
      EXPECT_TRUE(still_running_after(tool, 100)) << "no wait";
      EXPECT_EQ(write(input_pipe[1], "k", 1), 1);
      const finished_tool result = finish_tool(tool, "", 20000);
      close(input_pipe[1]);
      EXPECT_EQ(result.status, why.status);
      EXPECT_EQ(result.output, "");
      expect_unchanged(path("input.bin"), why.input);
    }
}

// Standard output may be the output itself: named as /dev/stdout, named by
// its own path and redirected to as well, with standard error too, or a
// pipe that both go into. A report then goes to standard error, or nowhere
// when that is the output too, never into the output: the output holds
// exactly what a run whose standard output is elsewhere writes, and an
// output that a run never opens (its input missing) stays as the shell
// left it, empty.
TEST_F(ReportShown, AReportNeverReachesTheOutput) {
  SKIP_FOR_WINDOWS_TOOLS("/dev/stdout and a POSIX shell");
  struct output_case {
    const char *tool;
    std::string input; // of input.bin; none for a missing input
    const char *output;
    const char *script; // runs the tool, writes its status to status.txt
    int status;
    std::string errors; // what standard error gets
    const char *limit = "";
  };
  const std::string cut_list = bytes("00 01 00 02 03 04 05 06 00 01");
  const std::string short_position = bytes("12 34 56");
  const std::string list_error = unended_input_message("input.bin");
  const std::string position_error = short_input_message("input.bin");
  const char *const to_file =
      "\"$@\" > out.bin 2> errors.txt; echo $? > status.txt";
  const char *const both_to_file =
      "\"$@\" > out.bin 2>&1; echo $? > status.txt";
  const char *const to_pipe =
      "{ \"$@\" 2> errors.txt; echo $? > status.txt; } | cat > out.bin";
  const output_case cases[] = {
      {"listshift", cut_list, "/dev/stdout", to_file, 65, list_error},
      {"listshift", cut_list, "out.bin", to_file, 65, list_error},
      {"pairshift", short_position, "/dev/stdout", to_file, 65, position_error},
      {"listshift", cut_list, "/dev/stdout", both_to_file, 65, ""},
      {"pairshift", short_position, "out.bin", both_to_file, 65, ""},
      {"listshift", cut_list, "/dev/stdout", to_pipe, 65, list_error},
      {"pairshift", short_position, "/dev/stdout", to_pipe, 65, position_error},
      {"listshift", "", "/dev/stdout", to_file, 66,
       input_message("missing.bin")},
      {"pairshift", "", "out.bin", to_file, 66, input_message("missing.bin")},
      {"listshift", "", "/dev/stdout", both_to_file, 66, ""},
      // The null device as the output and as standard output: no pipe, so
      // the report goes into it, not to standard error. (out.bin is no part
      // of the run: emptied, as the reference of a missing input is.)
      {"pairshift", "", "/dev/null",
       "\"$@\" > /dev/null 2> errors.txt; echo $? > status.txt; : > out.bin",
       66, ""},
      // Past a file-size limit of one block the output holds what fits.
      {"listshift", list_of(300), "/dev/stdout", to_file, 74,
       write_error_message("/dev/stdout"), "ulimit -f 1; "},
  };
  for (const output_case &c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " onto " + c.output + ": " + c.limit +
                 c.script);
    if (*c.limit != '\0' && !tool_launcher().empty())
      continue; // the limit would be the launcher's too
    const char *input = c.input.empty() ? "missing.bin" : "input.bin";
    unlink(path("input.bin").c_str());
    if (!c.input.empty())
      write_old_file(path("input.bin"), c.input);
    // What the output holds when standard output is elsewhere.
    const std::vector<std::string> reference =
        in_shell(std::string(c.limit) + "exec \"$@\"", c.tool,
                 {"0", input, "reference.bin"});
    write_file(path("reference.bin"), "");
    EXPECT_EQ(run_command(reference, folder).status, c.status);
    write_file(path("out.bin"), "old output");
    write_file(path("errors.txt"), "");
    const std::vector<std::string> command = in_shell(
        std::string(c.limit) + c.script, c.tool, {"0", input, c.output});
    const finished_tool result = run_command(command, folder);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(read_file(path("status.txt")), std::to_string(c.status) + "\n");
    EXPECT_EQ(read_file(path("out.bin")), read_file(path("reference.bin")));
    EXPECT_EQ(read_file(path("errors.txt")), c.errors);
    if (!c.input.empty())
      expect_unchanged(path("input.bin"), c.input);
  }
}

// An input that exists but cannot be read may be standard output (or
// standard error) all the same: its report then goes elsewhere, as for an
// input that is open, and the file keeps its bytes.
TEST_F(ReportShown, AnUnreadableInputThatIsStandardOutputGetsNoReport) {
  SKIP_FOR_WINDOWS_TOOLS("file permissions");
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  const std::string text = input_message(std::string("input.bin"));
  // (1<> needs the right to read the file, which would let the tool read it.)
  const std::pair<const char *, bool> hows[] = {
      {">> input.bin 2> errors.txt", true},
      {">> input.bin 2>> input.bin", false},
  };
  for (const auto &[redirections, on_error] : hows) {
    SCOPED_TRACE(redirections);
    const std::string input = bytes("12 34 56 78");
    for (const char *name : {"input.bin", "errors.txt"}) {
      write_old_file(path(name), name == std::string("input.bin") ? input : "");
      // Written by the shell, read by nobody: the tool.
      ASSERT_EQ(chown(path(name).c_str(), 65534, 65534) == 0 || geteuid() != 0,
                true);
      ASSERT_EQ(chmod(path(name).c_str(), 0200), 0);
    }
    if (geteuid() != 0 && access(path("input.bin").c_str(), R_OK) == 0)
      GTEST_SKIP() << "this user reads a file of mode 0200";
    const finished_tool result = run_as_an_ordinary_user(
        {"/bin/sh", "-c", std::string("exec \"$@\" ") + redirections, "sh"},
        "pairshift", {"0", "input.bin", "output.bin"}, folder);
    if (result.status == status_not_nobody ||
        result.status == status_not_set_up ||
        result.status == status_not_started)
      GTEST_SKIP() << "nobody cannot run the tool in " << folder << " (status "
                   << result.status << ")";
    // Readable again, by the tests as an ordinary user too.
    for (const char *name : {"input.bin", "errors.txt"})
      ASSERT_EQ(chmod(path(name).c_str(), 0600), 0);
    EXPECT_EQ(result.status, 66);
    EXPECT_EQ(result.output, "");
    expect_unchanged(path("input.bin"), input);
    EXPECT_EQ(read_file(path("errors.txt")), on_error ? text : "");
  }
}

} // namespace
