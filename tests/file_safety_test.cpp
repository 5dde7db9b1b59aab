// What both tools promise about their files, whatever fails: the input never
// changes, a failure is reported with its status, and a failed run's output
// is a prefix of the right output. The faults are real: identity calls made
// to fail or slowed by a preloaded library, a path swapped by a second
// process, a full device, a write made to fail by strace, and the limits of
// ulimit.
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

#include "tool_test.h"

namespace {

// A small input of each tool, and its right output.
struct tool_sample {
  const char *tool;
  const char *input;
  const char *output;
};

const tool_sample samples[] = {
    {"pairshift", "12 34 56 78", "12 D4 56 E8"},
    {"listshift", "00 01 00 02 03 04 05 06 FF FF",
     "00 01 00 02 03 04 05 06 FF FF"},
};

// A run of each tool with a number that changes its output, and a number
// after the third argument that would change it again.
struct tool_run {
  const char *tool;
  const char *number;
  const char *other_number;
  const char *input;
  const char *output;
};

const tool_run runs[] = {
    {"pairshift", "0", "1", "12 34 56 78", "12 D4 56 E8"},
    {"listshift", "1", "7", "00 01 00 02 03 04 05 06 FF FF",
     "00 01 00 03 03 04 05 06 FF FF"},
};

class BothTools : public ToolTest {};

TEST_F(BothTools, ArgumentsAfterTheThirdChangeNothing) {
  for (const tool_run &run : runs) {
    SCOPED_TRACE(run.tool);
    write_file(path("input.bin"), bytes(run.input));
    const finished_tool result = run_tool(
        run.tool,
        {run.number, "input.bin", "output.bin", run.other_number, "extra"},
        folder);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(read_file(path("output.bin")), bytes(run.output));
  }
}

// Neither tool reads past what it uses: pairshift its 4 bytes, listshift up
// to its end marker, from an input that stays open for more.
TEST_F(BothTools, NeitherWaitsForInputPastWhatItUses) {
  SKIP_FOR_WINDOWS_TOOLS("/dev/stdin");
  for (const tool_run &run : runs) {
    SCOPED_TRACE(run.tool);
    const finished_tool result = run_tool_with_open_input(
        run.tool, {run.number, "/dev/stdin", "output.bin"}, folder,
        bytes(run.input));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(path("output.bin")), bytes(run.output));
  }
}

class FileSafety : public ToolTest {
protected:
  // The tool with the fault library loaded and these settings of it.
  finished_tool run_with_faults(const char *tool,
                                const std::vector<std::string> &args,
                                const std::vector<std::string> &faults) {
    return run_command(tool_command(tool, args), folder, "",
                       {false, false, fault_environment(folder, faults)});
  }

  ::testing::AssertionResult made_fault(const std::string &fault) const {
    return ::made_fault(folder, fault);
  }
};

// When the tool cannot learn what its input or output is, or cannot empty
// its output, it refuses the run before a byte is written or emptied,
// whatever name the output has: no file changes.
struct refusal_case {
  const char *fault; // the fault library's setting
  const char *made;  // the line it logs when it makes the fault
  const char *input; // a name in the folder
  std::vector<std::string> outputs;
  int status;
  std::string (*message)(const std::string &path); // of the input or output
  bool names_input;
};

TEST_F(FileSafety, AFaultThatHidesWhatAFileIsRefusesTheRunAndChangesNothing) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  const std::vector<std::string> every_output = {"input.bin", "hard.bin",
                                                 "soft.bin", "other.bin"};
  const refusal_case cases[] = {
      {"SHIFTTOOLS_FAIL_FSTAT=read", "fstat failed", "input.bin", every_output,
       66, input_message, true},
      {"SHIFTTOOLS_FAIL_FSTAT=write", "fstat failed", "input.bin", every_output,
       73, output_message, false},
      // A directory whose kind cannot be learned is not read.
      {"SHIFTTOOLS_FAIL_FSTAT=read", "fstat failed", "folder", every_output, 66,
       input_message, true},
      {"SHIFTTOOLS_FAIL_FTRUNCATE=1",
       "ftruncate failed",
       "input.bin",
       {"other.bin"},
       73,
       output_message,
       false},
  };
  ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
  for (const tool_sample &sample : samples) {
    const std::string input = bytes(sample.input);
    for (const refusal_case &c : cases)
      for (const std::string &output : c.outputs) {
        SCOPED_TRACE(std::string(sample.tool) + " " + c.fault + ", " + c.input +
                     " onto " + output);
        write_old_file(path("input.bin"), input);
        write_old_file(path("other.bin"), "keep me");
        unlink(path("hard.bin").c_str());
        unlink(path("soft.bin").c_str());
        ASSERT_EQ(link(path("input.bin").c_str(), path("hard.bin").c_str()), 0);
        ASSERT_EQ(symlink("input.bin", path("soft.bin").c_str()), 0);
        const finished_tool result =
            run_with_faults(sample.tool, {"0", c.input, output}, {c.fault});
        ASSERT_TRUE(made_fault(c.made));
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.output, c.message(c.names_input ? c.input : output));
        expect_unchanged(path("input.bin"), input);
        expect_unchanged(path("other.bin"), "keep me");
      }
  }
}

// A new folder on a file system other than that of folder, or "" when
// there is none to write to.
std::string folder_on_another_file_system(const std::string &folder) {
  struct stat here;
  if (stat(folder.c_str(), &here) != 0)
    return "";
  for (const std::string place : {"/dev/shm", "/run/shm", "/tmp", "/var/tmp"}) {
    struct stat there;
    std::string made = place + "/shifttools-test-XXXXXX";
    if (stat(place.c_str(), &there) == 0 && there.st_dev != here.st_dev &&
        mkdtemp(made.data()) != nullptr)
      return made;
  }
  return "";
}

// Files of two file systems may have the same inode number: only the device
// and the number together tell that an output is the input, whichever file
// system holds which.
TEST_F(FileSafety, FilesOfTwoFileSystemsWithOneInodeNumberAreTwoFiles) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  const std::string elsewhere = folder_on_another_file_system(folder);
  if (elsewhere.empty())
    GTEST_SKIP() << "no second file system to write to";
  const std::pair<std::string, std::string> places[] = {{folder, elsewhere},
                                                        {elsewhere, folder}};
  for (const tool_sample &sample : samples)
    for (const auto &[input_place, output_place] : places) {
      SCOPED_TRACE(std::string(sample.tool) + " from " + input_place);
      const std::string input = input_place + "/input.bin";
      write_file(input, bytes(sample.input));
      // On one file system the one number is one file: the numbers given by
      // the fault library are those that the tool compares.
      write_old_file(input_place + "/other.bin", "keep me");
      const finished_tool one_file_system =
          run_with_faults(sample.tool, {"0", input, input_place + "/other.bin"},
                          {"SHIFTTOOLS_INODE=7"});
      EXPECT_TRUE(made_fault("inode replaced"));
      EXPECT_EQ(one_file_system.status, 73);
      expect_unchanged(input_place + "/other.bin", "keep me");

      // An output that exists is compared; a new one needs no comparison.
      const std::string output = output_place + "/output.bin";
      write_file(output, "");
      const finished_tool two_file_systems = run_with_faults(
          sample.tool, {"0", input, output}, {"SHIFTTOOLS_INODE=7"});
      EXPECT_TRUE(made_fault("inode replaced"));
      EXPECT_EQ(two_file_systems.status, 0) << two_file_systems.output;
      EXPECT_EQ(read_file(output), bytes(sample.output));
    }
  remove_folder(elsewhere);
}

// A new output gets the mode 0666 less the umask, as any new file does.
TEST_F(FileSafety, ANewOutputGetsTheModeThatTheUmaskLeaves) {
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

// Swaps output.bin between a scratch file and a symbolic link to the input,
// as fast as it can, until killed.
[[noreturn]] void swap_output_forever(const std::string &folder) {
  const std::string output = folder + "/output.bin";
  const std::string link_name = folder + "/link.tmp";
  const std::string scratch = folder + "/scratch.tmp";
  // A link left by an earlier swapper, killed between its two steps, would
  // make every symlink fail.
  unlink(link_name.c_str());
  for (;;) {
    if (symlink("input.bin", link_name.c_str()) == 0)
      rename(link_name.c_str(), output.c_str());
    write_file(scratch, "scratch");
    rename(scratch.c_str(), output.c_str());
  }
}

// Each call by which a tool opens or identifies a file returns late, as on a
// slow network file system, so that a check by path and a later open by the
// same path would see different files in most runs.
TEST_F(FileSafety, AnOutputPathSwappedDuringTheRunNeverReachesTheInput) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  SKIP_FOR_WINDOWS_TOOLS("a symbolic link");
  SKIP_UNDER_LAUNCHER("the runs are timed");
  for (const tool_sample &sample : samples) {
    SCOPED_TRACE(sample.tool);
    const std::string input = bytes(sample.input);
    write_old_file(path("input.bin"), input);
    const pid_t swapper = fork();
    if (swapper == 0)
      swap_output_forever(folder);
    ASSERT_GT(swapper, 0);
    // At least 2 s, and on until both ends of the race have been met.
    int converted = 0;
    int refused = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto ran_for = [&start](int seconds) {
      return std::chrono::steady_clock::now() - start >
             std::chrono::seconds(seconds);
    };
    while ((!ran_for(2) || converted == 0 || refused == 0) && !ran_for(30) &&
           read_file(path("input.bin")) == input) {
      const finished_tool result =
          run_with_faults(sample.tool, {"0", "input.bin", "output.bin"},
                          {"SHIFTTOOLS_DELAY_MS=5"});
      const ::testing::AssertionResult delayed = made_fault("delayed");
      EXPECT_TRUE(delayed);
      if (!delayed)
        break;
      EXPECT_TRUE(result.status == 0 || result.status == 73)
          << result.status << ": " << result.output;
      converted += result.status == 0 ? 1 : 0;
      refused += result.status == 73 ? 1 : 0;
    }
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
    expect_unchanged(path("input.bin"), input);
    // Both ends of the race were met: the swapper swapped.
    EXPECT_GT(converted, 0) << "no run met the scratch file";
    EXPECT_GT(refused, 0) << "no run met the link to the input, " << converted
                          << " met the scratch file";
    EXPECT_GT(converted + refused, 5);
  }
}

// What a descriptor that does not block has to read now, up to 64 bytes.
std::string what_is_there(int fd) {
  char got[64];
  const ssize_t size = read(fd, got, sizeof got);
  return size > 0 ? std::string(got, static_cast<std::size_t>(size)) : "";
}

// Outputs that are not regular files are used as they are, never emptied;
// and one FIFO, or the null device, is both files of a run.
TEST_F(FileSafety, DevicesAndFifosServeAsOutputs) {
  SKIP_FOR_WINDOWS_TOOLS("/dev/null and a FIFO");
  ASSERT_EQ(mkfifo(path("output.fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(path("both.fifo").c_str(), 0600), 0);
  const std::string null_ends[] = {short_input_message("/dev/null"),
                                   unended_input_message("/dev/null")};
  for (const tool_sample &sample : samples) {
    const std::size_t at = static_cast<std::size_t>(&sample - samples);
    SCOPED_TRACE(sample.tool);
    const finished_tool null_both =
        run_tool(sample.tool, {"0", "/dev/null", "/dev/null"}, folder);
    EXPECT_EQ(null_both.status, 65);
    EXPECT_EQ(null_both.output, null_ends[at]);

    // The test holds both ends of the FIFO: the input is in it before the
    // run, and the output after it.
    const int both = open(path("both.fifo").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(both, 0);
    const std::string input = bytes(sample.input);
    ASSERT_EQ(write(both, input.data(), input.size()),
              static_cast<ssize_t>(input.size()));
    const finished_tool fifo_both =
        run_tool(sample.tool, {"0", "both.fifo", "both.fifo"}, folder);
    EXPECT_EQ(fifo_both.status, 0) << fifo_both.output;
    EXPECT_EQ(what_is_there(both), bytes(sample.output));
    close(both);

    write_file(path("input.bin"), bytes(sample.input));
    const finished_tool to_null =
        run_tool(sample.tool, {"0", "input.bin", "/dev/null"}, folder);
    EXPECT_EQ(to_null.status, 0);
    EXPECT_EQ(to_null.output, "");

    const int reader = open(path("output.fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const finished_tool to_fifo =
        run_tool(sample.tool, {"0", "input.bin", "output.fifo"}, folder);
    EXPECT_EQ(to_fifo.status, 0);
    EXPECT_EQ(what_is_there(reader), bytes(sample.output));
    close(reader);
  }
}

// A list of the given number of records, none of them the marker, and the
// marker.
std::string list_of(std::size_t records) {
  std::string list;
  for (std::size_t record = 0; record < records; ++record)
    list += bytes("00 01 00 02 03 04 05 06");
  return list + bytes("FF FF");
}

// A list of the given number of records, each with an X word of its own, so
// that no stretch of it repeats an earlier one, and the marker.
std::string numbered_list(std::size_t records) {
  std::string list;
  for (std::size_t record = 0; record < records; ++record) {
    const auto x = static_cast<char>(record >> 8);
    const auto y = static_cast<char>(record & 0xFF);
    list += std::string{x, y} + bytes("00 02 03 04 05 06");
  }
  return list + bytes("FF FF");
}

// A full disk is a write error for both tools: a small output whose only
// write is the last flush, whole 64 KiB buffers that fail on their way out
// with the last one dropped (only the stream's error state tells), and an
// endless input that ends at the first failed write.
TEST_F(FileSafety, AFullDiskIsAWriteError) {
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

// A run that ends in a report: the tool's descriptors while it waits (their
// numbers, and the paths they name), its ignored signals then, what it
// showed, and its status once a key ends the wait.
struct waiting_run {
  std::vector<std::string> open_fds;
  std::vector<std::string> open_paths;
  unsigned long long ignored_signals;
  std::string shown;
  int status;
};

waiting_run run_to_the_wait(const std::vector<std::string> &command,
                            const std::string &folder,
                            const child_setup &setup = {}) {
  waiting_run run{{}, {}, 0, "", status_timed_out};
  int input_pipe[2];
  if (pipe(input_pipe) != 0)
    return run;
  const started_tool tool = start_tool(command, folder, input_pipe[0], setup);
  close(input_pipe[0]);
  run.shown = read_output_until(tool, prompt, 20000);
  const std::string fds = "/proc/" + std::to_string(tool.pid) + "/fd";
  std::error_code failure;
  for (const auto &entry : std::filesystem::directory_iterator(fds, failure)) {
    run.open_fds.push_back(entry.path().filename().string());
    run.open_paths.push_back(
        std::filesystem::read_symlink(entry.path(), failure));
  }
  std::sort(run.open_fds.begin(), run.open_fds.end());
  EXPECT_FALSE(run.open_paths.empty()) << fds << " is not readable";
  EXPECT_TRUE(signal_set(tool.pid, "SigIgn", run.ignored_signals));
  EXPECT_EQ(write(input_pipe[1], "k", 1), 1);
  run.status = finish_tool(tool, run.shown, 20000).status;
  close(input_pipe[1]);
  return run;
}

// A report waits with both files closed, and nothing else of the run open:
// the user may move or remove them meanwhile, and the output is complete on
// disk. After a failed write, the null device that took the output's place
// is closed too. An output refused as the input itself is closed as well.
TEST_F(FileSafety, TheWaitHoldsOnlyTheStandardStreams) {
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
TEST_F(FileSafety, AClosedStandardInputStaysClosedAfterAFailedWrite) {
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
TEST_F(FileSafety, TheSignalsOfWritingAreGivenBackBeforeTheReport) {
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

// A report whose reader has gone (`pairshift 0 missing.bin out.bin | true`)
// is lost, but the tool still ends with the status of its report, not by
// SIGPIPE. The same standard output ends a shell's printf by SIGPIPE: the
// pipe's reader is gone indeed. So does a report into a file past the
// file-size limit, not by SIGXFSZ.
TEST_F(FileSafety, AReportThatCannotBeWrittenEndsWithTheReportsStatus) {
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

// A file of its file system's largest size, appended to, fails with EFBIG
// and raises no SIGXFSZ: there is then no signal to drop, and the tool must
// not wait for one before it ends with the report's status.
TEST_F(FileSafety, AReportAppendedToAFileOfTheLargestSizeIsLost) {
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
TEST_F(FileSafety, AReportNeverReachesTheInput) {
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
TEST_F(FileSafety, AReportNeverReachesTheOutput) {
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

// A read error ends the conversion, and is reported as one, not taken for
// the end of the input: no word made of it, and no end marker, reaches the
// output.
TEST_F(FileSafety, AReadErrorIsReportedByBothTools) {
  SKIP_FOR_WINDOWS_TOOLS("/proc/self/mem");
  for (const tool_sample &sample : samples) {
    // Reading a process's own memory at address 0 fails with EIO.
    const finished_tool result =
        run_tool(sample.tool, {"0", "/proc/self/mem", "output.bin"}, folder);
    EXPECT_EQ(result.status, 74) << sample.tool;
    EXPECT_EQ(result.output, read_error_message("/proc/self/mem"));
    EXPECT_EQ(read_file(path("output.bin")), "") << sample.tool;
  }
}

// The first write of the output fails, as on a disk that is full for a
// moment, and the writes after it would go through: the output must stay a
// prefix of the right one, with no bytes behind a hole, also when the null
// device that takes what the stream still holds cannot be opened. Each
// record differs, so that bytes out of place show.
TEST_F(FileSafety, AfterAFailedWriteNothingMoreReachesTheOutput) {
  SKIP_FOR_WINDOWS_TOOLS("strace");
  SKIP_UNDER_LAUNCHER("the first write must be the tool's");
  if (!have_strace())
    GTEST_SKIP() << "strace is not installed";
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

// One read of the input fails with EIO and the reads after it would go
// through, as on a disk with a bad block: the stream reads on after the
// error, so the words after it would be made of the wrong bytes. The output
// must be a prefix of the right one, without an end marker behind it.
struct read_error_case {
  const char *tool;
  std::string input;   // the bytes of input.bin
  std::string right;   // the right output of a whole input
  int failed_read;     // the first read of input.bin is 1
  std::size_t written; // bytes of the right output in output.bin
};

TEST_F(FileSafety, AfterAFailedReadNothingMoreReachesTheOutput) {
  SKIP_FOR_WINDOWS_TOOLS("strace");
  SKIP_UNDER_LAUNCHER("the reads must be the tool's");
  if (!have_strace())
    GTEST_SKIP() << "strace is not installed";
  const std::string list = list_of(20000);
  const read_error_case cases[] = {
      {"pairshift", bytes("12 34 56 78"), bytes("12 D4 56 E8"), 1, 0},
      // The first read gives the X word alone; the one for Y fails.
      {"pairshift", bytes("12 34"), bytes("12 D4 56 E8"), 2, 2},
      {"listshift", list, list, 1, 0},
      // The first read fills the 64 KiB buffer: 8192 whole records.
      {"listshift", list, list, 2, 65536},
      // The first read ends one byte into a record, 00, where a missing low
      // byte would make the X word FFFF, the marker.
      {"listshift", bytes("00"), bytes("FF FF"), 2, 0},
  };
  for (const read_error_case &c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " of " + std::to_string(c.input.size()) +
                 " bytes, read " + std::to_string(c.failed_read) + " fails");
    write_file(path("input.bin"), c.input);
    unlink(path("output.bin").c_str());
    const std::string inject =
        "inject=read:error=EIO:when=" + std::to_string(c.failed_read);
    const finished_tool result = run_command(
        under_strace(
            "/dev/null",
            {"-P", path("input.bin"), "-e", "trace=read", "-e", inject}, c.tool,
            {"0", "input.bin", "output.bin"}),
        folder, "", {false, false, {"ASAN_OPTIONS=detect_leaks=0"}});
    EXPECT_EQ(result.status, 74);
    EXPECT_EQ(result.output, read_error_message("input.bin"));
    EXPECT_EQ(read_file(path("output.bin")), c.right.substr(0, c.written));
  }
}

// A reader that stops reading the output ends the run as it ends a filter:
// by SIGPIPE, quietly, with no report and no wait, where the tool found
// SIGPIPE at its default. Ignored (trap '' PIPE) or blocked, the failed
// write is reported and waited on, with status 74. The reader is a FIFO's
// that ends after 16 bytes of a large list, a pipe's that takes 16 bytes of
// it (`| head -c 16`), or a pipe's that is gone before the start, where
// pairshift's 4 bytes fail at the close. Standard input is held open, so
// that a wait would show; the report of an output that is standard output
// goes to standard error.
TEST_F(FileSafety, AnOutputWhoseReaderLeavesEndsTheRunAsAFiltersDoes) {
  SKIP_FOR_WINDOWS_TOOLS("a FIFO and SIGPIPE");
  enum class reader { fifo, sixteen_bytes, gone };
  enum class sigpipe { at_default, ignored, blocked };
  struct reader_case {
    const char *tool;
    reader output;
    sigpipe action;
  };
  std::vector<reader_case> cases;
  for (const sigpipe action :
       {sigpipe::at_default, sigpipe::ignored, sigpipe::blocked}) {
    cases.push_back({"listshift", reader::fifo, action});
    cases.push_back({"listshift", reader::sixteen_bytes, action});
    cases.push_back({"listshift", reader::gone, action});
    cases.push_back({"pairshift", reader::gone, action});
  }
  write_file(path("big.lst"), list_of(65536) + bytes("FF FF"));
  write_file(path("at.pos"), bytes("12 34 56 78"));
  ASSERT_EQ(mkfifo(path("output.fifo").c_str(), 0600), 0);
  for (const reader_case &c : cases) {
    const bool fifo = c.output == reader::fifo;
    const char *output_path = fifo ? "output.fifo" : "/dev/stdout";
    const std::string what =
        std::string(c.tool) + " into " +
        (fifo                       ? "a FIFO"
         : c.output == reader::gone ? "a pipe gone"
                                    : "head") +
        (c.action == sigpipe::at_default ? ", SIGPIPE at its default"
         : c.action == sigpipe::ignored  ? ", SIGPIPE ignored"
                                         : ", SIGPIPE blocked");
    SCOPED_TRACE(what);
    const char *input =
        std::string(c.tool) == "pairshift" ? "at.pos" : "big.lst";
    write_file(path("err.txt"), "");
    const std::vector<std::string> command = in_shell(
        std::string(c.action == sigpipe::ignored ? "trap '' PIPE && " : "") +
            "exec \"$@\" 2> err.txt",
        c.tool, {"0", input, output_path});
    child_setup setup;
    setup.output_reader_gone = c.output == reader::gone;
    int input_pipe[2];
    ASSERT_EQ(pipe(input_pipe), 0);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, SIGPIPE);
    sigset_t before;
    ASSERT_EQ(sigprocmask(
                  c.action == sigpipe::blocked ? SIG_BLOCK : SIG_SETMASK,
                  c.action == sigpipe::blocked ? &just_this : nullptr, &before),
              0);
    started_tool tool = start_tool(command, folder, input_pipe[0], setup);
    ASSERT_EQ(sigprocmask(SIG_SETMASK, &before, nullptr), 0);
    close(input_pipe[0]);
    std::string shown;
    if (fifo) {
      // Opened without waiting for the tool, read with a deadline.
      const int fifo_reader =
          open(path("output.fifo").c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(fifo_reader, 0);
      EXPECT_EQ(read_bytes(fifo_reader, 16, 20000, &tool).size(), 16U);
      close(fifo_reader);
    } else if (c.output == reader::sixteen_bytes) {
      EXPECT_EQ(read_bytes(tool.output, 16, 20000, &tool).size(), 16U);
      // The pipe's reader ends; what the test reads from now is empty.
      close(tool.output);
      tool.output = open("/dev/null", O_RDONLY);
    }
    const bool reported = c.action != sigpipe::at_default;
    if (reported) {
      EXPECT_TRUE(still_running_after(tool, 300)) << "no wait";
      EXPECT_EQ(write(input_pipe[1], "k", 1), 1);
    }
    const finished_tool result = finish_tool(tool, shown, 20000);
    close(input_pipe[1]);
    EXPECT_EQ(result.status, reported ? 74 : -SIGPIPE);
    const std::string report = write_error_message(output_path);
    EXPECT_EQ(result.output, reported && fifo ? report : "");
    EXPECT_EQ(read_file(path("err.txt")), reported && !fifo ? report : "");
  }
}

// The input is identified once: a second look at it that fails, as on a
// network file system that fails a revalidation, cannot be taken for a
// failure of the output.
TEST_F(FileSafety, TheInputIsIdentifiedOnce) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  for (const tool_sample &sample : samples) {
    SCOPED_TRACE(sample.tool);
    write_file(path("input.bin"), bytes(sample.input));
    const finished_tool result =
        run_with_faults(sample.tool, {"0", "input.bin", "output.bin"},
                        {"SHIFTTOOLS_FAIL_FSTAT=read-again"});
    EXPECT_EQ(faults_made(folder, "fstat for reading"), 1)
        << "-1: the fault library was not loaded";
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(read_file(path("output.bin")), bytes(sample.output));
  }
}

// Files past 4 GiB, sparse: a 32-bit build opens, identifies and empties
// them as every build does (64-bit file offsets, sizes and inode numbers).
TEST_F(FileSafety, FilesPast4GiBAreReadAndEmptied) {
  SKIP_FOR_WINDOWS_TOOLS("sparse files");
  SKIP_FOR_64_BIT_TOOLS("pairshift");
  constexpr off_t past_4_gib = (off_t{1} << 32) + 4096;
  for (const tool_sample &sample : samples) {
    SCOPED_TRACE(sample.tool);
    write_file(path("input.bin"), bytes(sample.input));
    write_file(path("output.bin"), "");
    if (truncate(path("input.bin").c_str(), past_4_gib) != 0 ||
        truncate(path("output.bin").c_str(), past_4_gib) != 0)
      GTEST_SKIP() << "this file system holds no sparse file past 4 GiB";
    const finished_tool result =
        run_tool(sample.tool, {"0", "input.bin", "output.bin"}, folder);
    EXPECT_EQ(result.status, 0) << result.output;
    struct stat output;
    ASSERT_EQ(stat(path("output.bin").c_str(), &output), 0);
    ASSERT_EQ(output.st_size, static_cast<off_t>(bytes(sample.output).size()))
        << "the output was not emptied";
    EXPECT_EQ(read_file(path("output.bin")), bytes(sample.output));
  }
}

// The output grows past 2 GiB: 64-bit offsets for writing too. It takes 2
// GiB of disk and some seconds, so only the presets that ask for it run it.
TEST_F(FileSafety, AListPast2GiBIsWrittenWhole) {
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

TEST_F(FileSafety, LimitsOfTheProcessAreReportedOrDoNotMatter) {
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

// A shell command's standard output, or "" when it fails.
std::string output_of(const std::string &command) {
  std::FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return "";
  std::string output;
  char chunk[256];
  for (std::size_t got = 0;
       (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
    output.append(chunk, got);
  const int status = pclose(pipe);
  if (status != 0)
    return "";
  while (!output.empty() && output.back() == '\n')
    output.pop_back();
  return output;
}

// One block device is one file, whatever node names it: as both files it is
// refused, as a regular file is, and nothing of it changes. Character
// devices, such as /dev/null and /dev/zero, stand for both ends and still
// work.
TEST_F(FileSafety, OneBlockDeviceAsBothFilesIsRefused) {
  SKIP_FOR_WINDOWS_TOOLS("block devices");
  const finished_tool nulls =
      run_tool("listshift", {"0", "/dev/null", "/dev/null"}, folder);
  EXPECT_EQ(nulls.status, 65);
  const finished_tool zeros =
      run_tool("pairshift", {"0", "/dev/zero", "/dev/zero"}, folder);
  EXPECT_EQ(zeros.status, 0);
  if (geteuid() != 0)
    GTEST_SKIP() << "a loop device needs root";
  const std::string image = path("disk.img");
  const std::string contents = numbered_list(511);
  write_file(image, contents);
  const std::string device =
      output_of("losetup --find --show '" + image + "' 2>/dev/null");
  struct stat status;
  if (device.empty() || stat(device.c_str(), &status) != 0 ||
      !S_ISBLK(status.st_mode))
    GTEST_SKIP() << "no loop device can be made here (losetup failed: "
                    "inside a container or a package build?)";
  const std::string other_node = path("same-device");
  EXPECT_EQ(mknod(other_node.c_str(), S_IFBLK | 0600, status.st_rdev), 0);
  for (const std::string &output : {device, other_node}) {
    SCOPED_TRACE(device + " onto " + output);
    const finished_tool result =
        run_tool("listshift", {"1", device, output}, folder);
    EXPECT_EQ(result.status, 73);
    EXPECT_EQ(result.output, same_file_message(output));
  }
  EXPECT_EQ(std::system(("losetup -d '" + device + "'").c_str()), 0);
  EXPECT_EQ(read_file(image), contents) << "the device changed";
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

// An input that exists but cannot be read may be standard output (or
// standard error) all the same: its report then goes elsewhere, as for an
// input that is open, and the file keeps its bytes.
TEST_F(FileSafety, AnUnreadableInputThatIsStandardOutputGetsNoReport) {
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

// A run refused after it has made its output (here no stream can be had
// for it) removes the file it made, and only that: an output that existed
// is left as it was, not even emptied, and so is the target that a dangling
// symbolic link made, which counts as existing. A file put in place of the
// one it made meanwhile is never removed.
TEST_F(FileSafety, ARefusedRunLeavesNoFileThatItMade) {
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
TEST_F(FileSafety, ARefusedRunKeepsAFileOfAnotherFileSystemAtItsPath) {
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

// The session of a process and the number of its controlling terminal
// (0 for none), from /proc/PID/stat; -1 and -1 when it cannot be read.
struct session_of_process {
  long session;
  long terminal;
};

session_of_process session_of(pid_t pid) {
  std::istringstream stat(read_file("/proc/" + std::to_string(pid) + "/stat"));
  std::string line;
  std::getline(stat, line);
  session_of_process found = {-1, -1};
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos)
    return found;
  std::istringstream fields(line.substr(name_end + 2));
  std::string state;
  long parent = 0;
  long group = 0;
  fields >> state >> parent >> group >> found.session >> found.terminal;
  return found;
}

// Whether the process has the file open.
bool holds_open(pid_t pid, const std::string &file) {
  std::error_code failure;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto &entry : std::filesystem::directory_iterator(fds, failure))
    if (std::filesystem::read_symlink(entry.path(), failure) == file)
      return true;
  return false;
}

// A tool that leads a session of its own, without a controlling terminal
// (started by a service, a terminal window, setsid), reads a terminal named
// as its input without taking it for its controlling terminal.
TEST_F(FileSafety, ATerminalNamedAsTheInputNeverBecomesTheControllingOne) {
  SKIP_FOR_WINDOWS_TOOLS("a pseudo-terminal");
  SKIP_WITHOUT_TERMINAL();
  const terminal tty = open_terminal();
  ASSERT_GE(tty.device, 0);
  termios raw;
  ASSERT_EQ(tcgetattr(tty.device, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(tty.device, TCSANOW, &raw), 0);
  const std::string name = ptsname(tty.controller);
  std::vector<std::string> command = {"setsid"};
  for (const std::string &word :
       tool_command("pairshift", {"0", name, "output.bin"}))
    command.push_back(word);
  const started_tool tool = start_tool(command, folder, -1);
  // Once it leads a session of its own, the process holds the terminal
  // only as the tool's input.
  bool reading = false;
  for (int i = 0; i < 4000 && !reading; ++i, usleep(1000))
    reading =
        session_of(tool.pid).session == tool.pid && holds_open(tool.pid, name);
  EXPECT_TRUE(reading) << "the tool did not open " << name;
  EXPECT_EQ(session_of(tool.pid).terminal, 0)
      << name << " became the tool's controlling terminal";
  const std::string position = bytes("12 34 56 78");
  EXPECT_EQ(write(tty.controller, position.data(), position.size()), 4);
  EXPECT_EQ(finish_tool(tool, "", 20000).status, 0);
  EXPECT_EQ(read_file(path("output.bin")), bytes("12 D4 56 E8"));
  close_terminal(tty);
}

} // namespace
