// The input kept: whatever fails, the input never changes and is never
// the output, by any name, on any file system; a failed read is reported
// and nothing after it reaches the output; the tools read no further than
// they use.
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

class InputKept : public FileSafety {};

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

// Neither tool reads past what it uses: pairshift its 4 bytes, listshift up
// to its end marker, from an input that stays open for more.
TEST_F(InputKept, NeitherWaitsForInputPastWhatItUses) {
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

TEST_F(InputKept, AFaultThatHidesWhatAFileIsRefusesTheRunAndChangesNothing) {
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

// Files of two file systems may have the same inode number: only the device
// and the number together tell that an output is the input, whichever file
// system holds which.
TEST_F(InputKept, FilesOfTwoFileSystemsWithOneInodeNumberAreTwoFiles) {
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

// Each call by which a tool opens or identifies a file returns late, as on a
// slow network file system, so that a check by path and a later open by the
// same path would see different files in most runs.
TEST_F(InputKept, AnOutputPathSwappedDuringTheRunNeverReachesTheInput) {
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

// A read error ends the conversion, and is reported as one, not taken for
// the end of the input: no word made of it, and no end marker, reaches the
// output.
TEST_F(InputKept, AReadErrorIsReportedByBothTools) {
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

TEST_F(InputKept, AfterAFailedReadNothingMoreReachesTheOutput) {
  SKIP_UNLESS_STRACE_SEES_THE_TOOL("the reads must be the tool's");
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

// The input is identified once: a second look at it that fails, as on a
// network file system that fails a revalidation, cannot be taken for a
// failure of the output.
TEST_F(InputKept, TheInputIsIdentifiedOnce) {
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
TEST_F(InputKept, FilesPast4GiBAreReadAndEmptied) {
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

// One block device is one file, whatever node names it: as both files it is
// refused, as a regular file is, and nothing of it changes. Character
// devices, such as /dev/null and /dev/zero, stand for both ends and still
// work.
TEST_F(InputKept, OneBlockDeviceAsBothFilesIsRefused) {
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

// A tool that leads a session of its own, without a controlling terminal
// (started by a service, a terminal window, setsid), reads a terminal named
// as its input without taking it for its controlling terminal.
TEST_F(InputKept, ATerminalNamedAsTheInputNeverBecomesTheControllingOne) {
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
