// The system calls of a run, as strace sees them: the input and the output
// go through the frame's 64 KiB buffers.
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "tool_test.h"

namespace {

const std::string unended_text = unended_input_message("input.bin");
const char *const unended = unended_text.c_str();

class SystemCalls : public ToolTest {};

// The read calls on the input and the write calls on the output of a run
// over a list without its end marker, as strace sees them: no other call of
// the process (of a sanitizer's runtime, say) counts.
struct system_calls {
  long reads;
  long writes;
};

system_calls calls_of_a_run(const std::string &folder,
                            const std::string &list) {
  write_file(folder + "/input.bin", list);
  const std::string log = folder + "/strace.log";
  const finished_tool result = run_command(
      under_strace(log,
                   {"-P", folder + "/input.bin", "-P", folder + "/output.bin",
                    "-e", "trace=read,write"},
                   "listshift", {"5", "input.bin", "output.bin"}),
      folder, "k", {false, false, {"ASAN_OPTIONS=detect_leaks=0"}});
  EXPECT_EQ(result.status, 65);
  EXPECT_EQ(result.output, unended);
  std::istringstream lines(read_file(log));
  system_calls calls = {0, 0};
  for (std::string pid, call; lines >> pid >> call;) {
    calls.reads += call.rfind("read(", 0) == 0 ? 1 : 0;
    calls.writes += call.rfind("write(", 0) == 0 ? 1 : 0;
    lines.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return calls;
}

// The streams move 64 KiB a call, and a list just short of or just past
// 64 KiB shows it.
TEST_F(SystemCalls, MovesAListIn64KiBCalls) {
  SKIP_UNLESS_STRACE_SEES_THE_TOOL("the calls must be the tool's");
  struct calls_case {
    std::size_t size;   // bytes of zeros: whole records, then the rest
    long input_reads;   // the last one meets the end
    long output_writes; // of the records and the end marker
  };
  const calls_case cases[] = {
      {0, 1, 1},
      {65506, 2, 1}, // 8188 records and 2 bytes: 65506 bytes out
      {65562, 3, 2}, // 8195 records and 2 bytes: 65562 bytes out
      {std::size_t{1} << 20, 17, 17},
  };
  for (const calls_case &c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes");
    const system_calls run = calls_of_a_run(folder, std::string(c.size, '\0'));
    EXPECT_EQ(run.reads, c.input_reads);
    EXPECT_EQ(run.writes, c.output_writes);
    EXPECT_EQ(read_file(path("output.bin")).size(), c.size / 8 * 8 + 2);
  }
}

} // namespace
