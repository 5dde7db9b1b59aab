// The command line of both tools: the three arguments by position.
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

// Runs each tool in a folder of the test's own with two arguments too many, and checks that the
// run still succeeds silently with the expected output bytes.
class CommandLine : public ToolTest {};

TEST_F(CommandLine, ArgumentsAfterTheThirdChangeNothing) {
  for (const tool_run &run : runs) {
    SCOPED_TRACE(run.tool);
    write_file(path("input.bin"), bytes(run.input));
    // Five arguments make argc 6, past both the argc == 2 and argc < 4 branches of main, which
    // then reads argv[1] to argv[3] alone.
    const finished_tool result = run_tool(
        run.tool,
        {run.number, "input.bin", "output.bin", run.other_number, "extra"},
        folder);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(read_file(path("output.bin")), bytes(run.output));
  }
}

} // namespace
