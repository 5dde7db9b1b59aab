// Devices, FIFOs and pipes as outputs: each serves, and a reader that stops
// reading ends the run as it ends a filter.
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

class DevicesAndPipes : public FileSafety {};

// What a descriptor that does not block has to read now, up to 64 bytes.
std::string what_is_there(int fd) {
  char got[64];
  const ssize_t size = read(fd, got, sizeof got);
  return size > 0 ? std::string(got, static_cast<std::size_t>(size)) : "";
}

// Outputs that are not regular files are used as they are, never emptied;
// and one FIFO, or the null device, is both files of a run.
TEST_F(DevicesAndPipes, DevicesAndFifosServeAsOutputs) {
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

// A reader that stops reading the output ends the run as it ends a filter:
// by SIGPIPE, quietly, with no report and no wait, where the tool found
// SIGPIPE at its default. Ignored (trap '' PIPE) or blocked, the failed
// write is reported and waited on, with status 74. The reader is a FIFO's
// that ends after 16 bytes of a large list, a pipe's that takes 16 bytes of
// it (`| head -c 16`), or a pipe's that is gone before the start, where
// pairshift's 4 bytes fail at the close. Standard input is held open, so
// that a wait would show; the report of an output that is standard output
// goes to standard error.
TEST_F(DevicesAndPipes, AnOutputWhoseReaderLeavesEndsTheRunAsAFiltersDoes) {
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

} // namespace
