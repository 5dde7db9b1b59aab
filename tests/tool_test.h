// What the tests of both tools share: a fresh folder for every test, and a
// table row that runs a tool over one input file.
#ifndef TESTS_TOOL_TEST_H
#define TESTS_TOOL_TEST_H

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tool_process.h"

// A case that needs what only POSIX has (a FIFO, a pseudo-terminal,
// /dev/full, /dev/stdin, a symbolic link) is skipped, by name, when the tools
// under test are the Windows ones.
#ifdef TOOLS_ON_WINDOWS
#define SKIP_FOR_WINDOWS_TOOLS(what)                                           \
  GTEST_SKIP() << "Windows tools: needs " << (what)
#else
#define SKIP_FOR_WINDOWS_TOOLS(what) static_cast<void>(what)
#endif

// A case that counts or limits what the tool process itself does (its system
// calls, its stack, its timing) is skipped when a launcher runs the tool.
#define SKIP_UNDER_LAUNCHER(what)                                              \
  if (!tool_launcher().empty())                                                \
  GTEST_SKIP() << "a launcher runs the tools: " << (what)

// A case about files past 2 or 4 GiB, which only a 32-bit build of the
// tools can fail: a 64-bit one has 64-bit offsets by nature (and
// platform_posix.cpp asserts them).
#define SKIP_FOR_64_BIT_TOOLS(tool)                                            \
  if (tool_is_64_bit(tool))                                                    \
  GTEST_SKIP() << "the tools are 64-bit, whose file offsets cannot overflow: " \
                  "the 32-bit builds (i386, armel, armhf, mipsel) run this"

// A case on a pseudo-terminal, where none can be opened (a chroot's own
// /dev/pts, a container without one).
#define SKIP_WITHOUT_TERMINAL()                                                \
  if (const std::string why = why_no_terminal(); !why.empty())                 \
  GTEST_SKIP() << "no pseudo-terminal opens here: " << why

// And the other way round: a case of the Windows console alone.
#ifdef TOOLS_ON_WINDOWS
#define SKIP_UNLESS_WINDOWS_TOOLS(what) static_cast<void>(what)
#else
#define SKIP_UNLESS_WINDOWS_TOOLS(what)                                        \
  GTEST_SKIP() << "POSIX tools: " << (what) << " is the Windows console's"
#endif

// A case that makes its faults with the preloaded fault library, which
// loads neither into the Windows tools nor into static ones; a table's rows
// that need it are left out there.
#if defined(TOOLS_ON_WINDOWS)
#define SKIP_WITHOUT_FAULT_LIBRARY()                                           \
  SKIP_FOR_WINDOWS_TOOLS("a preloaded library")
constexpr bool fault_library_loads = false;
#elif defined(TOOLS_STATIC)
#define SKIP_WITHOUT_FAULT_LIBRARY()                                           \
  GTEST_SKIP() << "static tools: the fault library cannot be preloaded into "  \
                  "them"
constexpr bool fault_library_loads = false;
#else
#define SKIP_WITHOUT_FAULT_LIBRARY() static_cast<void>(0)
constexpr bool fault_library_loads = true;
#endif

#ifndef FAULT_INJECTION
#error                                                                         \
    "FAULT_INJECTION names the preloaded fault library, from the test's folder"
#endif

// What loads the fault library (tests/fault_injection.cpp) into a tool with
// these settings of it, logging into folder/faults.log, which it empties
// first. The loader splits LD_PRELOAD at spaces: it gets the library's bare
// name, found through LD_LIBRARY_PATH, which a space does not split.
inline std::vector<std::string>
fault_environment(const std::string &folder, std::vector<std::string> faults) {
  const std::filesystem::path library(beside_test_binary(FAULT_INJECTION));
  const std::string log = folder + "/faults.log";
  std::error_code failure;
  std::filesystem::remove(log, failure);
  faults.push_back("LD_PRELOAD=" + library.filename().string());
  faults.push_back("LD_LIBRARY_PATH=" + library.parent_path().string());
  faults.push_back("SHIFTTOOLS_FAULT_LOG=" + log);
  return faults;
}

// How many times the fault library has made this fault so far, or -1 when
// it was not loaded.
inline int faults_made(const std::string &folder, const std::string &fault) {
  std::istringstream log(read_file(folder + "/faults.log"));
  bool loaded = false;
  int made = 0;
  for (std::string line; std::getline(log, line);) {
    loaded = loaded || line == "loaded";
    made += line == fault ? 1 : 0;
  }
  return loaded ? made : -1;
}

// The fault library was loaded into the last run, and made this fault.
inline ::testing::AssertionResult made_fault(const std::string &folder,
                                             const std::string &fault) {
  const int made = faults_made(folder, fault);
  if (made < 0)
    return ::testing::AssertionFailure() << "the fault library was not loaded: "
                                         << beside_test_binary(FAULT_INJECTION);
  if (made == 0)
    return ::testing::AssertionFailure()
           << "the fault library made no \"" << fault << "\" fault";
  return ::testing::AssertionSuccess();
}

// A set of signals of the process, as /proc/PID/status shows it ("SigBlk",
// "SigIgn"); false when it cannot be read.
inline bool signal_set(pid_t pid, const std::string &name,
                       unsigned long long &set) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(name + ":", 0) == 0) {
      set = std::stoull(line.substr(name.size() + 1), nullptr, 16);
      return true;
    }
  return false;
}

inline bool in_set(unsigned long long set, int signal_number) {
  return (set >> (signal_number - 1) & 1U) != 0;
}

inline bool have_strace() {
  return std::system("strace -V >/dev/null 2>&1") == 0;
}

// A case that reads the tool's own system calls with strace is skipped for
// the Windows tools, under a launcher (what strace saw would be the
// launcher's too), and where strace is not installed.
#define SKIP_UNLESS_STRACE_SEES_THE_TOOL(what)                                 \
  SKIP_FOR_WINDOWS_TOOLS("strace");                                            \
  SKIP_UNDER_LAUNCHER(what);                                                   \
  if (!have_strace())                                                          \
  GTEST_SKIP() << "strace is not installed"

// strace, logging into log, with its own options, then the tool's command
// line.
inline std::vector<std::string>
under_strace(const std::string &log, const std::vector<std::string> &options,
             const char *tool, const std::vector<std::string> &args) {
  std::vector<std::string> command = {"strace", "-f", "-o", log};
  command.insert(command.end(), options.begin(), options.end());
  command.push_back("--");
  for (const std::string &word : tool_command(tool, args))
    command.push_back(word);
  return command;
}

// The tool's command line run by sh -c with the script, which names the
// tool's command as "$@" (exec "$@" with its redirections, a limit first).
inline std::vector<std::string> in_shell(const std::string &script,
                                         const std::string &tool,
                                         const std::vector<std::string> &args) {
  std::vector<std::string> command = {"/bin/sh", "-c", script, "sh"};
  for (const std::string &word : tool_command(tool, args))
    command.push_back(word);
  return command;
}

class ToolTest : public ::testing::Test {
protected:
  void SetUp() override { folder = make_folder(); }
  void TearDown() override { remove_folder(folder); }
  std::string path(const std::string &name) const {
    return folder + "/" + name;
  }
  std::string folder;
};

// A case that runs pairshift, through which the frame is tested too.
class PairshiftTest : public ToolTest {
protected:
  finished_tool run(const std::vector<std::string> &args,
                    const std::string &standard_input = "") {
    return run_tool("pairshift", args, folder, standard_input);
  }
};

// A file that must keep its bytes and its date: written, then dated long
// ago, so that any write shows.
inline void write_old_file(const std::string &path,
                           const std::string &contents) {
  write_file(path, contents);
  const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
}

inline void expect_unchanged(const std::string &path,
                             const std::string &contents) {
  EXPECT_EQ(read_file(path), contents) << path << " changed";
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0) << path;
  EXPECT_EQ(status.st_mtim.tv_sec, 1000000000) << path << " was written";
}

// What ends every report, and the usage.
const std::string prompt = "Press a key to continue..";

// The reports that the tools make, each written once from the text that
// they must print, with the path in place of its %s: a test takes every
// message from here, so that changing one is one line of the tests.
inline std::string report(const std::string &before, const std::string &path,
                          const std::string &after) {
  return before + "\"" + path + "\"" + after + "\n" + prompt;
}
inline std::string input_message(const std::string &path) {
  return report("Cannot find input file ", path, "");
}
inline std::string output_message(const std::string &path) {
  return report("Cannot open output file ", path, "");
}
inline std::string same_file_message(const std::string &path) {
  return report("Output file ", path, " is the input file");
}
inline std::string read_error_message(const std::string &path) {
  return report("Cannot read input file ", path, "");
}
inline std::string write_error_message(const std::string &path) {
  return report("Cannot write output file ", path, "");
}
// pairshift's, and listshift's.
inline std::string short_input_message(const std::string &path) {
  return report("Input file ", path, " is shorter than 4 bytes");
}
inline std::string unended_input_message(const std::string &path) {
  return report("Input file ", path, " ends before its end marker");
}

// A report's first line, without its line feed: what a console shows
// before its own line end.
inline std::string first_line(const std::string &message) {
  return message.substr(0, message.find('\n'));
}

#ifndef TOOL_VERSION
#error "TOOL_VERSION is the version that the tools under test show"
#endif

const std::string pairshift_usage =
    "pairshift " TOOL_VERSION "\n"
    "Usage: pairshift direction input-file output-file\n"
    "Moves the position in input-file by 160 on X and 112 on Y and writes it\n"
    "to output-file: direction 0 moves it forward, any other number moves it\n"
    "back, never below zero.\n" +
    prompt;

const std::string listshift_usage =
    "listshift " TOOL_VERSION "\n"
    "Usage: listshift offset input-file output-file\n"
    "Adds offset to the Y word of every record of the object list in "
    "input-file\n"
    "and writes the list to output-file.\n" +
    prompt;

// Fewer than three arguments: the usage, whose first line names the tool
// and its version and whose lines fit an 80-column console, status 64, and
// no file opened. --version with a second argument is the number and the
// input path.
inline void expect_usage(const std::string &tool, const std::string &folder,
                         const std::string &usage) {
  write_file(folder + "/input.bin", bytes("FF FF"));
  EXPECT_EQ(first_line(usage), tool + " " TOOL_VERSION);
  // An option of another name is no option, whether it sorts before or
  // after the two.
  const std::vector<std::string> too_few[] = {
      {},     {"0"},     {"0", "input.bin"}, {"--version", "input.bin"},
      {"-h"}, {"--foo"}, {"--zzz"}};
  for (const auto &args : too_few) {
    const finished_tool result = run_tool(tool, args, folder);
    EXPECT_EQ(result.status, 64) << args.size() << " arguments";
    EXPECT_EQ(result.output, usage);
  }
  EXPECT_FALSE(file_exists(folder + "/output.bin"));
  std::istringstream lines(usage);
  for (std::string line; std::getline(lines, line);)
    EXPECT_LE(line.size(), 79U) << line;
}

// The help: the usage without its prompt line, then the two options and
// where the exit statuses are told (on Windows, which has no manual pages,
// the README of the tools' ZIP).
inline std::string help_of(const std::string &usage) {
  const std::string tool = usage.substr(0, usage.find(' '));
  return usage.substr(0, usage.size() - prompt.size()) +
         "  --help     print this help and exit\n"
         "  --version  print the name and version and exit\n"
#ifdef TOOLS_ON_WINDOWS
         "The exit statuses: README.txt, beside " +
         tool + ".exe\n";
#else
         "The exit statuses: man " +
         tool + "\n";
#endif
}

// --help or --version alone is answered at once, on a standard input that
// stays open, so that a wait would time out: the help, or the usage's first
// line, and status 0, with no file opened. A text that cannot be written
// gives 74, still without a wait, and says so on standard error in one line
// as the standard tools do; when standard error cannot be written either,
// the status alone tells it.
inline void expect_help_and_version(const std::string &tool,
                                    const std::string &folder,
                                    const std::string &usage) {
  struct answer_case {
    const char *argument;
    std::string text;
  };
  const answer_case answers[] = {{"--help", help_of(usage)},
                                 {"--version", first_line(usage) + "\n"}};
  for (const answer_case &a : answers) {
    SCOPED_TRACE(tool + " " + a.argument);
    const finished_tool result =
        run_tool_with_open_input(tool, {a.argument}, folder, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, a.text);
    EXPECT_FALSE(file_exists(folder + "/output.bin"));
    // A reader that has gone ends the tool as it ends any program that
    // prints, by SIGPIPE; the Windows tools end with 74. No wait either way.
    child_setup reader_gone;
    reader_gone.output_reader_gone = true;
    const finished_tool gone = run_command_with_open_input(
        tool_command(tool, {a.argument}), folder, reader_gone);
#ifdef TOOLS_ON_WINDOWS
    EXPECT_EQ(gone.status, 74);
#else
    EXPECT_EQ(gone.status, -SIGPIPE);
    struct unwritable_case {
      const char *redirections;
      const char *reason; // on standard error, null where that fails too
      child_setup setup = {};
      bool size_limited = false; // under `ulimit -f 0`
    };
    child_setup hung_up;
    hung_up.output_hung_up = true;
    const unwritable_case unwritables[] = {
        {"> /dev/full 2> errors.txt", "No space left on device"},
        {">&- 2> errors.txt", "Bad file descriptor"},
        {"2> errors.txt", "Input/output error", hung_up},
        {">&- 2>&-", nullptr},
        {"> /dev/full 2> /dev/full", nullptr},
        // Past a file-size limit, which standard error meets too.
        {"> out.txt 2> errors.txt", nullptr, {}, true},
    };
    for (const unwritable_case &u : unwritables) {
      SCOPED_TRACE(u.redirections);
      if (u.size_limited && !tool_launcher().empty())
        continue; // the limit would be the launcher's too
      write_file(folder + "/errors.txt", "");
      const std::string limit = u.size_limited ? "ulimit -f 0 && " : "";
      const finished_tool unwritten = run_command_with_open_input(
          in_shell(limit + "exec \"$@\" " + u.redirections, tool, {a.argument}),
          folder, u.setup);
      EXPECT_EQ(unwritten.status, 74);
      EXPECT_EQ(unwritten.output, "");
      EXPECT_EQ(read_file(folder + "/errors.txt"),
                u.reason != nullptr ? tool + ": write error: " + u.reason + "\n"
                                    : "");
    }
#endif
  }
}

// One run: the number argument, the input file's bytes and what must come
// out of it. The files are called "input.bin" and "output.bin".
struct conversion_case {
  const char *number;
  const char *input;  // hexadecimal bytes
  const char *output; // hexadecimal bytes
  const char *text;   // standard output, exactly
  int status;
};

inline void expect_conversion(const std::string &tool,
                              const std::string &folder,
                              const conversion_case &c) {
  SCOPED_TRACE(tool + " " + c.number + " with input " + c.input);
  const std::string input_path = folder + "/input.bin";
  const std::string input = bytes(c.input);
  write_file(input_path, input);
  const finished_tool run =
      run_tool(tool, {c.number, "input.bin", "output.bin"}, folder);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.output, c.text);
  EXPECT_EQ(read_file(folder + "/output.bin"), bytes(c.output));
  EXPECT_EQ(read_file(input_path), input) << "the input changed";
}

#endif
