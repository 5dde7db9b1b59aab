// What the tests of the files share: a sample run of each tool, the
// fixtures with the fault library, a list of many records, and a run held
// at its wait to look at what it holds open.
#ifndef TESTS_FILE_SAFETY_TEST_H
#define TESTS_FILE_SAFETY_TEST_H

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

// A small input of each tool, and its right output.
struct tool_sample {
  const char *tool;
  const char *input;
  const char *output;
};

inline const tool_sample samples[] = {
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

inline const tool_run runs[] = {
    {"pairshift", "0", "1", "12 34 56 78", "12 D4 56 E8"},
    {"listshift", "1", "7", "00 01 00 02 03 04 05 06 FF FF",
     "00 01 00 03 03 04 05 06 FF FF"},
};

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

// A new folder on a file system other than that of folder, or "" when
// there is none to write to.
inline std::string folder_on_another_file_system(const std::string &folder) {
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

// A list of the given number of records, none of them the marker, and the
// marker.
inline std::string list_of(std::size_t records) {
  std::string list;
  for (std::size_t record = 0; record < records; ++record)
    list += bytes("00 01 00 02 03 04 05 06");
  return list + bytes("FF FF");
}

// A list of the given number of records, each with an X word of its own, so
// that no stretch of it repeats an earlier one, and the marker.
inline std::string numbered_list(std::size_t records) {
  std::string list;
  for (std::size_t record = 0; record < records; ++record) {
    const auto x = static_cast<char>(record >> 8);
    const auto y = static_cast<char>(record & 0xFF);
    list += std::string{x, y} + bytes("00 02 03 04 05 06");
  }
  return list + bytes("FF FF");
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

inline waiting_run run_to_the_wait(const std::vector<std::string> &command,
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

#endif
