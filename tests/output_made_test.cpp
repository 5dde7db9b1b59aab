// The output made, refused and removed: its mode, a full disk, a limit of
// the process, a write that fails (after which nothing more reaches it),
// and a refused run, which leaves no file that it made; the wait holds no
// file open.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "file_safety_test.h"

namespace {

class OutputMade : public FileSafety {};

// A limit set by ulimit in /bin/sh (which counts -f in 512-byte blocks),
// with an empty environment: a large one alone would fill a small stack.
struct limit_case {
  const char *limit;
  const char *tool;
  std::vector<std::string> args;
  std::size_t records; // of the list in input.bin; 0 for a position
  int status;
  std::string text;
  std::size_t written; // bytes of the right output in output.bin
};

// A new output gets the mode 0666 less the umask, as any new file does.
TEST_F(OutputMade, ANewOutputGetsTheModeThatTheUmaskLeaves) {
  SKIP_FOR_WINDOWS_TOOLS("file modes");
  struct mode_case {
    const char *umask_value;
    mode_t mode;
    bool through_a_dangling_link; // output.bin names a missing target.bin
  };
  const mode_case cases[] = {{"022", 0644, false},
                             {"002", 0664, false},
                             {"077", 0600, false},
                             {"000", 0666, false},
                             {"022", 0644, true}};
  write_file(path("input.bin"), bytes("12 34 56 78"));
  for (const mode_case &c : cases) {
    SCOPED_TRACE(std::string("umask ") + c.umask_value +
                 (c.through_a_dangling_link ? ", a dangling link" : ""));
    unlink(path("output.bin").c_str());
    unlink(path("target.bin").c_str());
    if (c.through_a_dangling_link) {
      ASSERT_EQ(symlink("target.bin", path("output.bin").c_str()), 0);
    }
    const std::vector<std::string> command =
        in_shell(std::string("umask ") + c.umask_value + " && exec \"$@\"",
                 "pairshift", {"0", "input.bin", "output.bin"});
    EXPECT_EQ(run_command(command, folder).status, 0);
    struct stat output;
    ASSERT_EQ(stat(path(c.through_a_dangling_link ? "target.bin" : "output.bin")
                       .c_str(),
                   &output),
              0);
    EXPECT_EQ(output.st_mode & 07777, c.mode) << std::oct << output.st_mode;
  }
}

// A full disk is a write error for both tools: a small output whose only
// write is the last flush, whole 64 KiB buffers that fail on their way out
// with the last one dropped (only the stream's error state tells), and an
// endless input that ends at the first failed write.
TEST_F(OutputMade, AFullDiskIsAWriteError) {
  SKIP_FOR_WINDOWS_TOOLS("/dev/full");
  struct full_disk_case {
    const char *tool;
    std::string input; // a path, or bytes written to input.bin
    bool is_path;
  };
  const full_disk_case cases[] = {
      {"pairshift", bytes(samples[0].input), false},
      {"listshift", bytes(samples[1].input), false},
      {"listshift", list_of(16384), false},
      {"listshift", "/dev/zero", true},
  };
  for (const full_disk_case &c : cases) {
    SCOPED_TRACE(
        std::string(c.tool) + " from " +
        (c.is_path ? c.input : std::to_string(c.input.size()) + " bytes"));
    if (!c.is_path)
      write_file(path("input.bin"), c.input);
    const finished_tool result = run_tool(
        c.tool, {"0", c.is_path ? c.input : "input.bin", "/dev/full"}, folder);
    EXPECT_EQ(result.status, 74);
    EXPECT_EQ(result.output, write_error_message("/dev/full"));
  }
}

// A report waits with both files closed, and nothing else of the run open:
// the user may move or remove them meanwhile, and the output is complete on
// disk. After a failed write, the null device that took the output's place
// is closed too. An output refused as the input itself is closed as well.
TEST_F(OutputMade, TheWaitHoldsOnlyTheStandardStreams) {
  SKIP_FOR_WINDOWS_TOOLS("/proc/PID/fd");
  struct wait_case {
    const char *tool;
    const char *input_name; // input.bin, or a folder
    std::string input;      // of input.bin
    const char *output;     // other.bin exists
    const char *fault;      // the fault library's setting, or nullptr
    const char *made;       // the line it logs when it makes the fault
    int status;
  };
  const wait_case cases[] = {
      {"pairshift", "input.bin", bytes("00 01"), "output.bin", nullptr, "", 65},
      {"listshift", "input.bin", bytes("00 01"), "output.bin", nullptr, "", 65},
      {"pairshift", "input.bin", bytes("12 34 56 78"), "hard.bin", nullptr, "",
       73},
      // The last flush fails, at the close.
      {"pairshift", "input.bin", bytes("12 34 56 78"), "/dev/full", nullptr, "",
       74},
      // Writes fail before the close: the null device takes their place.
      {"listshift", "input.bin", list_of(16384), "/dev/full", nullptr, "", 74},
      // A folder opens, and is refused once it is seen to be one.
      {"listshift", "folder.in", "", "output.bin", nullptr, "", 66},
      // Outputs refused after their open: the one made is removed, the others
      // are closed unchanged.
      {"pairshift", "input.bin", bytes("12 34 56 78"), "output.bin",
       "SHIFTTOOLS_FAIL_FDOPEN=1", "fdopen failed", 73},
      {"pairshift", "input.bin", bytes("12 34 56 78"), "other.bin",
       "SHIFTTOOLS_FAIL_FDOPEN=1", "fdopen failed", 73},
      {"listshift", "input.bin", list_of(2), "other.bin",
       "SHIFTTOOLS_FAIL_FSTAT=write", "fstat failed", 73},
      {"listshift", "input.bin", list_of(2), "other.bin",
       "SHIFTTOOLS_FAIL_FTRUNCATE=1", "ftruncate failed", 73},
      // errno left at ENOENT before the run (by a library of the user's):
      // an existing output is opened once, and refused as the input.
      {"pairshift", "input.bin", bytes("12 34 56 78"), "hard.bin",
       "SHIFTTOOLS_ERRNO_AT_LOAD=1", "errno left", 73},
      // An input refused for want of a stream is closed too.
      {"pairshift", "input.bin", bytes("12 34 56 78"), "other.bin",
       "SHIFTTOOLS_FAIL_FDOPEN=read", "fdopen failed", 66},
  };
  ASSERT_EQ(mkdir(path("folder.in").c_str(), 0755), 0);
  for (const wait_case &c : cases) {
    if (c.fault != nullptr && !fault_library_loads)
      continue;
    SCOPED_TRACE(
        std::string(c.tool) + " from " + c.input_name + " onto " + c.output +
        (c.fault != nullptr ? std::string(", ") + c.fault : std::string()));
    write_file(path("input.bin"), c.input);
    write_old_file(path("other.bin"), "keep me");
    unlink(path("output.bin").c_str());
    unlink(path("hard.bin").c_str());
    ASSERT_EQ(link(path("input.bin").c_str(), path("hard.bin").c_str()), 0);
    child_setup setup;
    if (c.fault != nullptr)
      setup.environment = fault_environment(folder, {c.fault});
    const waiting_run run = run_to_the_wait(
        tool_command(c.tool, {"0", c.input_name, c.output}), folder, setup);
    if (c.fault != nullptr) {
      ASSERT_TRUE(made_fault(c.made));
      const std::string output = c.output;
      EXPECT_EQ(run.shown, c.status == 66         ? input_message(c.input_name)
                           : output == "hard.bin" ? same_file_message(output)
                                                  : output_message(output));
      EXPECT_FALSE(file_exists(path("output.bin")));
      expect_unchanged(path("other.bin"), "keep me");
    }
    EXPECT_NE(run.shown.find(prompt), std::string::npos);
    if (c.status == 73 && c.fault == nullptr) {
      EXPECT_EQ(run.shown, same_file_message("hard.bin"));
    }
    for (const std::string &open_path : run.open_paths) {
      EXPECT_EQ(open_path.find(folder), std::string::npos)
          << open_path << " is still open";
      EXPECT_NE(open_path, "/dev/null") << "the null device is still open";
    }
    // A launcher (an emulator, valgrind) holds descriptors of its own.
    if (tool_launcher().empty()) {
      EXPECT_EQ(run.open_fds, (std::vector<std::string>{"0", "1", "2"}));
    }
    EXPECT_EQ(run.status, c.status);
  }
}

// With standard input closed (`<&-`), the null device that takes the place
// of an output whose writes failed opens as descriptor 0: it is the null
// device all the same, and goes with the output, so that the tool ends as
// it started, with standard input closed. The exit waits, and the
// descriptors are looked at meanwhile.
TEST_F(OutputMade, AClosedStandardInputStaysClosedAfterAFailedWrite) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  SKIP_FOR_WINDOWS_TOOLS("/proc/PID/fd");
  SKIP_UNDER_LAUNCHER("the descriptors must be the tool's own");
  write_file(path("input.bin"), list_of(16384));
  const started_tool tool = start_tool(
      tool_command("listshift", {"0", "input.bin", "/dev/full"}), folder, -1,
      {false, false,
       fault_environment(folder, {"SHIFTTOOLS_DELAY_EXIT_MS=300"})});
  bool exiting = false;
  for (int i = 0; i < 20000 && !exiting; ++i, usleep(1000))
    exiting = faults_made(folder, "exit delayed") > 0;
  ASSERT_TRUE(exiting) << "the fault library did not hold the exit";
  std::vector<std::string> open_fds;
  std::error_code failure;
  for (const auto &entry : std::filesystem::directory_iterator(
           "/proc/" + std::to_string(tool.pid) + "/fd", failure))
    open_fds.push_back(entry.path().filename().string());
  std::sort(open_fds.begin(), open_fds.end());
  EXPECT_EQ(open_fds, (std::vector<std::string>{"1", "2"}));
  const finished_tool result = finish_tool(tool, "", 20000);
  EXPECT_EQ(result.status, 74);
  EXPECT_EQ(result.output, write_error_message("/dev/full"));
}

// SIGPIPE and SIGXFSZ are ignored only while the output is written and
// closed: the report and the wait meet them as the tool found them, at
// their default or ignored from the start.
TEST_F(OutputMade, TheSignalsOfWritingAreGivenBackBeforeTheReport) {
  SKIP_FOR_WINDOWS_TOOLS("/proc/PID/status");
  SKIP_UNDER_LAUNCHER("/proc shows the launcher's signals");
  write_file(path("input.bin"), bytes("00 01 00 02 03 04 05 06 FF FF"));
  for (const bool ignored_at_start : {false, true}) {
    SCOPED_TRACE(ignored_at_start ? "ignored from the start" : "at default");
    const std::vector<std::string> command =
        in_shell(std::string(ignored_at_start ? "trap '' PIPE XFSZ && " : "") +
                     "exec \"$@\"",
                 "listshift", {"0", "input.bin", "/dev/full"});
    const waiting_run run = run_to_the_wait(command, folder);
    EXPECT_EQ(run.status, 74);
    EXPECT_EQ(in_set(run.ignored_signals, SIGPIPE), ignored_at_start);
    EXPECT_EQ(in_set(run.ignored_signals, SIGXFSZ), ignored_at_start);
  }
}

// The first write of the output fails, as on a disk that is full for a
// moment, and the writes after it would go through: the output must stay a
// prefix of the right one, with no bytes behind a hole, also when the null
// device that takes what the stream still holds cannot be opened. Each
// record differs, so that bytes out of place show.
TEST_F(OutputMade, AfterAFailedWriteNothingMoreReachesTheOutput) {
  SKIP_UNLESS_STRACE_SEES_THE_TOOL("the first write must be the tool's");
  const std::string list = numbered_list(20000);
  write_file(path("input.bin"), list);
  for (const bool null_device_opens : {true, false}) {
    if (!null_device_opens && !fault_library_loads)
      continue;
    SCOPED_TRACE(null_device_opens ? "the null device opens"
                                   : "the null device cannot be opened");
    unlink(path("output.bin").c_str());
    // A leak check cannot run under ptrace: a sanitizer build keeps it off.
    std::vector<std::string> environment = {"ASAN_OPTIONS=detect_leaks=0"};
    if (!null_device_opens)
      environment =
          fault_environment(folder, {"ASAN_OPTIONS=detect_leaks=0",
                                     "SHIFTTOOLS_FAIL_OPEN=/dev/null"});
    const finished_tool result =
        run_command(under_strace("/dev/null",
                                 {"-P", path("output.bin"), "-e", "trace=write",
                                  "-e", "inject=write:error=ENOSPC:when=1"},
                                 "listshift", {"0", "input.bin", "output.bin"}),
                    folder, "", {false, false, environment});
    if (!null_device_opens) {
      EXPECT_TRUE(made_fault("open failed"));
    }
    EXPECT_EQ(result.status, 74);
    EXPECT_EQ(result.output, write_error_message("output.bin"));
    const std::string written = read_file(path("output.bin"));
    EXPECT_EQ(written, list.substr(0, written.size()))
        << written.size() << " bytes written, not a prefix";
  }
}

// The output grows past 2 GiB: 64-bit offsets for writing too. It takes 2
// GiB of disk and some seconds, so only the presets that ask for it run it.
TEST_F(OutputMade, AListPast2GiBIsWrittenWhole) {
  SKIP_FOR_WINDOWS_TOOLS("sparse files");
  SKIP_FOR_64_BIT_TOOLS("listshift");
  SKIP_UNDER_LAUNCHER("2 GiB through an emulator would take too long");
  if (std::getenv("SHIFTTOOLS_LARGE_FILES") == nullptr)
    GTEST_SKIP() << "writes 2 GiB: set SHIFTTOOLS_LARGE_FILES=1 (the test and "
                    "cross presets do)";
  // Zero records up to just past 2 GiB, then the marker.
  constexpr off_t list_size = (off_t{1} << 31) + 65536;
  const int input = open(path("input.bin").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(input, 0);
  EXPECT_EQ(pwrite(input, "\xFF\xFF", 2, list_size), 2);
  close(input);
  const finished_tool result =
      run_tool("listshift", {"7", "input.bin", "output.bin"}, folder);
  EXPECT_EQ(result.status, 0) << result.output;
  struct stat output;
  ASSERT_EQ(stat(path("output.bin").c_str(), &output), 0);
  EXPECT_EQ(output.st_size, list_size + 2);
  std::ifstream written(path("output.bin"), std::ios::binary);
  char last_record[10];
  written.seekg(list_size - 8);
  written.read(last_record, sizeof last_record);
  EXPECT_EQ(std::string(last_record, sizeof last_record),
            bytes("00 00 00 07 00 00 00 00 FF FF"));
  unlink(path("output.bin").c_str());
}

TEST_F(OutputMade, LimitsOfTheProcessAreReportedOrDoNotMatter) {
  SKIP_FOR_WINDOWS_TOOLS("ulimit");
  SKIP_UNDER_LAUNCHER("the limits are the tool's");
  const std::string write_failed = write_error_message("output.bin");
  const std::vector<std::string> convert = {"0", "input.bin", "output.bin"};
  const limit_case cases[] = {
      {"-s 32", "pairshift", convert, 0, 0, "", 4},
      {"-s 32", "listshift", convert, 20000, 0, "", 160002},
      {"-s 32", "listshift", {}, 0, 64, listshift_usage, 0},
      {"-s 32",
       "listshift",
       {"0", "missing.bin", "output.bin"},
       0,
       66,
       input_message("missing.bin"),
       0},
      // The first write is cut short at 512 bytes, the next one fails.
      {"-f 1", "listshift", convert, 20000, 74, write_failed, 512},
      {"-f 0", "listshift", convert, 3, 74, write_failed, 0},
      {"-f 0", "pairshift", convert, 0, 74, write_failed, 0},
  };
  for (const limit_case &c : cases) {
    SCOPED_TRACE(std::string("ulimit ") + c.limit + ": " + c.tool);
    const std::string input =
        c.records > 0 ? list_of(c.records) : bytes("12 34 56 78");
    write_file(path("input.bin"), input);
    unlink(path("output.bin").c_str());
    std::vector<std::string> command = {"env",
                                        "-i",
                                        "/bin/sh",
                                        "-c",
                                        std::string("ulimit ") + c.limit +
                                            " && exec \"$@\"",
                                        "sh"};
    for (const std::string &word : tool_command(c.tool, c.args))
      command.push_back(word);
    const finished_tool result = run_command(command, folder);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.text);
    const std::string right = c.records > 0 ? input : bytes("12 D4 56 E8");
    if (c.status != 64 && c.status != 66) {
      EXPECT_EQ(read_file(path("output.bin")), right.substr(0, c.written));
    }
    EXPECT_EQ(read_file(path("input.bin")), input);
  }
}

// A run refused after it has made its output (here no stream can be had
// for it) removes the file it made, and only that: an output that existed
// is left as it was, not even emptied, and so is the target that a dangling
// symbolic link made, which counts as existing. A file put in place of the
// one it made meanwhile is never removed.
TEST_F(OutputMade, ARefusedRunLeavesNoFileThatItMade) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  const std::string refused = output_message("out.bin");
  struct made_case {
    const char *name;
    bool exists;        // out.bin before the run
    bool dangling_link; // out.bin a link to target.bin, which is not there
    bool left;          // out.bin after the run
    const char *unknown = nullptr; // a fault that hides what the file is
  };
  const made_case cases[] = {
      {"a new output", false, false, false},
      {"an output that existed", true, false, true},
      {"a dangling link", false, true, true},
      // A made file that cannot be told from one put in its place stays.
      {"a new output that cannot be looked at", false, false, true,
       "SHIFTTOOLS_FAIL_FSTAT=write"},
  };
  for (const tool_sample &sample : samples)
    for (const made_case &c : cases) {
      SCOPED_TRACE(std::string(sample.tool) + ", " + c.name);
      unlink(path("out.bin").c_str());
      unlink(path("target.bin").c_str());
      if (c.exists)
        write_old_file(path("out.bin"), "keep me");
      if (c.dangling_link) {
        ASSERT_EQ(symlink("target.bin", path("out.bin").c_str()), 0);
      }
      write_file(path("input.bin"), bytes(sample.input));
      std::vector<std::string> faults = {"SHIFTTOOLS_FAIL_FDOPEN=1"};
      if (c.unknown != nullptr)
        faults.emplace_back(c.unknown);
      const finished_tool result =
          run_with_faults(sample.tool, {"0", "input.bin", "out.bin"}, faults);
      ASSERT_TRUE(made_fault("fdopen failed"));
      if (c.unknown != nullptr) {
        EXPECT_TRUE(made_fault("fstat failed"));
      }
      EXPECT_EQ(result.status, 73);
      EXPECT_EQ(result.output, refused);
      EXPECT_EQ(file_exists(path("out.bin")), c.left);
      if (c.exists)
        expect_unchanged(path("out.bin"), "keep me");
      if (c.dangling_link) {
        EXPECT_EQ(read_file(path("target.bin")), "");
      }
    }
  // The tool waits before it is refused; meanwhile a file of somebody
  // else's takes the name of the one it made, and stays, whether it was
  // made before the tool's or after it (so that its inode number is likely
  // the smaller or the greater); or the made one is removed by somebody
  // else, and no file is left at all.
  enum class meanwhile { replaced_by_older, replaced_by_newer, removed };
  for (const meanwhile what :
       {meanwhile::replaced_by_older, meanwhile::replaced_by_newer,
        meanwhile::removed}) {
    const bool replaced = what != meanwhile::removed;
    SCOPED_TRACE(
        what == meanwhile::replaced_by_older   ? "replaced by an older file"
        : what == meanwhile::replaced_by_newer ? "replaced by a newer file"
                                               : "removed meanwhile");
    write_file(path("input.bin"), bytes(samples[0].input));
    unlink(path("out.bin").c_str());
    unlink(path("theirs.bin").c_str());
    if (what == meanwhile::replaced_by_older)
      write_file(path("theirs.bin"), "theirs");
    const started_tool tool = start_tool(
        tool_command("pairshift", {"0", "input.bin", "out.bin"}), folder, -1,
        {false, false,
         fault_environment(folder, {"SHIFTTOOLS_FAIL_FDOPEN=1",
                                    "SHIFTTOOLS_DELAY_FDOPEN_MS=300"})});
    bool delayed = false;
    for (int i = 0; i < 4000 && !delayed; ++i, usleep(1000))
      delayed = faults_made(folder, "fdopen delayed") > 0;
    ASSERT_TRUE(delayed) << "the fault library did not hold the tool";
    ASSERT_TRUE(file_exists(path("out.bin"))) << "the tool made no output";
    if (what == meanwhile::replaced_by_newer)
      write_file(path("theirs.bin"), "theirs");
    if (replaced) {
      ASSERT_EQ(rename(path("theirs.bin").c_str(), path("out.bin").c_str()), 0);
    } else {
      ASSERT_EQ(unlink(path("out.bin").c_str()), 0);
    }
    EXPECT_EQ(finish_tool(tool, "", 20000).status, 73);
    if (replaced) {
      EXPECT_EQ(read_file(path("out.bin")), "theirs");
    } else {
      EXPECT_FALSE(file_exists(path("out.bin")));
    }
  }
  // An existing output that is standard output as well (`>> out.bin`) and
  // cannot be opened (as an append-only file cannot), or is refused after its
  // open while somebody renames it and puts a new file at its path: the
  // report knows the file for what it is, and goes to standard error, never
  // into it.
  struct appended_case {
    const char *name;
    std::vector<std::string> faults;
    bool swapped;
  };
  const appended_case appended_cases[] = {
      {"cannot be opened", {"SHIFTTOOLS_FAIL_OPEN=out.bin"}, false},
      {"swapped after a refused open",
       {"SHIFTTOOLS_FAIL_FDOPEN=1", "SHIFTTOOLS_DELAY_FDOPEN_MS=300"},
       true},
  };
  for (const appended_case &c : appended_cases) {
    SCOPED_TRACE(std::string("standard output the output, which ") + c.name);
    write_file(path("input.bin"), bytes(samples[0].input));
    write_old_file(path("out.bin"), "keep me");
    unlink(path("opened.bin").c_str());
    write_file(path("errors.txt"), "");
    // The shell opens out.bin without the fault library; the tool, through
    // env, with it.
    std::vector<std::string> command = {
        "/bin/sh", "-c", "exec \"$@\" >> out.bin 2> errors.txt", "sh", "env"};
    for (const std::string &word : fault_environment(folder, c.faults))
      command.push_back(word);
    for (const std::string &word :
         tool_command("pairshift", {"0", "input.bin", "out.bin"}))
      command.push_back(word);
    const started_tool tool = start_tool(command, folder, -1);
    if (c.swapped) {
      bool held = false;
      for (int i = 0; i < 4000 && !held; ++i, usleep(1000))
        held = faults_made(folder, "fdopen delayed") > 0;
      ASSERT_TRUE(held) << "the fault library did not hold the tool";
      ASSERT_EQ(rename(path("out.bin").c_str(), path("opened.bin").c_str()), 0);
      write_file(path("out.bin"), "new");
    }
    EXPECT_EQ(finish_tool(tool, "", 20000).status, 73);
    EXPECT_TRUE(made_fault(c.swapped ? "fdopen failed" : "open failed"));
    EXPECT_EQ(read_file(path(c.swapped ? "opened.bin" : "out.bin")), "keep me");
    if (c.swapped) {
      EXPECT_EQ(read_file(path("out.bin")), "new");
    }
    EXPECT_EQ(read_file(path("errors.txt")), refused);
  }
}

// Inode numbers are numbers of one file system: a file of another one that
// has the number of the file the run made, put at its path while the run
// is held (the output's folder, a link, now names a folder there), is not
// the file made, and stays; whichever file system has the greater device
// number. The fault library gives the made file that number.
TEST_F(OutputMade, ARefusedRunKeepsAFileOfAnotherFileSystemAtItsPath) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  const std::string elsewhere = folder_on_another_file_system(folder);
  if (elsewhere.empty())
    GTEST_SKIP() << "no second file system to write to";
  write_file(path("input.bin"), bytes(samples[0].input));
  const std::pair<std::string, std::string> places[] = {{folder, elsewhere},
                                                        {elsewhere, folder}};
  for (const auto &[made_place, their_place] : places) {
    SCOPED_TRACE("made in " + made_place);
    const std::string made = made_place + "/made.d";
    const std::string theirs = their_place + "/theirs.d";
    std::filesystem::remove_all(made);
    std::filesystem::remove_all(theirs);
    ASSERT_EQ(mkdir(made.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
    write_file(theirs + "/out.bin", "theirs");
    struct stat their_file;
    ASSERT_EQ(stat((theirs + "/out.bin").c_str(), &their_file), 0);
    unlink(path("sub").c_str());
    ASSERT_EQ(symlink(made.c_str(), path("sub").c_str()), 0);
    const started_tool tool = start_tool(
        tool_command("pairshift", {"0", "input.bin", "sub/out.bin"}), folder,
        -1,
        {false, false,
         fault_environment(
             folder,
             {"SHIFTTOOLS_FAIL_FDOPEN=1", "SHIFTTOOLS_DELAY_FDOPEN_MS=300",
              "SHIFTTOOLS_INODE=" + std::to_string(their_file.st_ino)})});
    bool delayed = false;
    for (int i = 0; i < 4000 && !delayed; ++i, usleep(1000))
      delayed = faults_made(folder, "fdopen delayed") > 0;
    ASSERT_TRUE(delayed) << "the fault library did not hold the tool";
    ASSERT_TRUE(file_exists(made + "/out.bin")) << "the tool made no output";
    ASSERT_EQ(symlink(theirs.c_str(), path("sub.new").c_str()), 0);
    ASSERT_EQ(rename(path("sub.new").c_str(), path("sub").c_str()), 0);
    EXPECT_EQ(finish_tool(tool, "", 20000).status, 73);
    EXPECT_TRUE(made_fault("inode replaced"));
    EXPECT_EQ(read_file(theirs + "/out.bin"), "theirs");
    std::filesystem::remove_all(made);
    std::filesystem::remove_all(theirs);
  }
  remove_folder(elsewhere);
}

} // namespace
