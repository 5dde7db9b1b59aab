// The opening of the two files, through pairshift: the input first, the
// output created or emptied only once it is known not to be the input;
// each refusal named with the path as given.
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "tool_test.h"

namespace {

// Through pairshift, the frame that both tools share opens its two files in
// order and names each in its report.
class OpeningFiles : public PairshiftTest {};

TEST_F(OpeningFiles, AnInputThatCannotBeReadLeavesTheOutputAlone) {
  mkdir(path("folder").c_str(), 0755);
  for (const std::string input : {"missing.bin", "folder", ""}) {
    write_old_file(path("output.bin"), "keep me");
    const finished_tool result = run({"0", input, "output.bin"});
    EXPECT_EQ(result.status, 66) << input;
    EXPECT_EQ(result.output, input_message(input));
    expect_unchanged(path("output.bin"), "keep me");
  }
}

// Root reads every file, so the tool runs as nobody when the tests run as
// root, from a copy in the test's folder: the build's own folders may be
// closed to others. The folder is opened to it, the input is not.
TEST_F(OpeningFiles, AnUnreadableInputIsNotFound) {
  SKIP_FOR_WINDOWS_TOOLS("file permissions");
  write_file(path("input.bin"), bytes("12 34 56 78"));
  ASSERT_EQ(chmod(path("input.bin").c_str(), 0), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  const bool as_root = geteuid() == 0;
  if (!as_root && access(path("input.bin").c_str(), R_OK) == 0)
    GTEST_SKIP() << "this user reads a file of mode 0";
  const std::vector<std::string> args = {"0", "input.bin", "output.bin"};
  const finished_tool result =
      run_command(as_root ? copied_tool_command("pairshift", folder, args)
                          : tool_command("pairshift", args),
                  folder, "", {false, as_root, {}});
  if (as_root && result.status == status_not_nobody)
    GTEST_SKIP() << "root cannot become nobody here";
  if (as_root && (result.status == status_not_set_up ||
                  result.status == status_not_started))
    GTEST_SKIP() << "nobody cannot reach or start the tool in " << folder
                 << " (status " << result.status
                 << "): give TMPDIR a folder that others may pass through";
  EXPECT_EQ(result.status, 66);
  EXPECT_EQ(result.output, input_message("input.bin"));
  EXPECT_FALSE(file_exists(path("output.bin")));
}

TEST_F(OpeningFiles, AnOutputThatCannotBeCreatedIsNamed) {
  write_file(path("input.bin"), bytes("12 34 56 78"));
  mkdir(path("folder").c_str(), 0755);
  for (const std::string output : {"no/such/folder/out.bin", "folder", ""}) {
    const finished_tool result = run({"0", "input.bin", output});
    EXPECT_EQ(result.status, 73) << output;
    EXPECT_EQ(result.output, output_message(output));
  }
}

TEST_F(OpeningFiles, APathReachesAMessageExactlyAsGiven) {
  const std::string odd = "%s %d %n 100% \"quoted\" caf\xc3\xa9 ";
  const finished_tool result = run({"0", odd, "output.bin"});
  EXPECT_EQ(result.status, 66);
  EXPECT_EQ(result.output, input_message(odd));
}

TEST_F(OpeningFiles, ANonAsciiPathOpensTheRightFileAndIsShownAsTyped) {
  const std::string name = "caf\xc3\xa9 \xc3\xbc\xe2\x82\xac.pos";
  write_file(path(name), bytes("12 34 56 78"));
  const finished_tool converted = run({"0", name, name + ".out"});
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(read_file(path(name + ".out")), bytes("12 D4 56 E8"));
  const std::string missing = "na\xc3\xafve \xe6\x97\xa5\xe6\x9c\xac.pos";
  const finished_tool result = run({"0", missing, "output.bin"});
  EXPECT_EQ(result.status, 66);
  EXPECT_EQ(result.output, input_message(missing));
}

// Every name of the input, given as the output, is refused, and the input
// keeps its bytes.
void expect_refused_as_output(const std::string &folder,
                              const std::vector<std::string> &names) {
  const std::string input = read_file(folder + "/input.bin");
  for (const std::string &output : names) {
    const finished_tool result =
        run_tool("pairshift", {"0", "input.bin", output}, folder);
    EXPECT_EQ(result.status, 73) << output;
    EXPECT_EQ(result.output, same_file_message(output));
    EXPECT_EQ(read_file(folder + "/input.bin"), input);
  }
}

TEST_F(OpeningFiles, RefusesAnOutputThatIsTheInputFile) {
  write_file(path("input.bin"), bytes("12 34 56 78"));
  ASSERT_EQ(link(path("input.bin").c_str(), path("hard.bin").c_str()), 0);
  expect_refused_as_output(
      folder, {"input.bin", "./input.bin", "hard.bin", folder + "/input.bin"});
}

TEST_F(OpeningFiles, RefusesASymbolicLinkToTheInputFile) {
  SKIP_FOR_WINDOWS_TOOLS("a symbolic link");
  write_file(path("input.bin"), bytes("12 34 56 78"));
  ASSERT_EQ(symlink("input.bin", path("soft.bin").c_str()), 0);
  expect_refused_as_output(folder, {"soft.bin"});
}

TEST_F(OpeningFiles, StandardStreamsServeAsInputAndOutput) {
  SKIP_FOR_WINDOWS_TOOLS("/dev/stdin and /dev/stdout");
  const finished_tool result =
      run({"0", "/dev/stdin", "/dev/stdout"}, bytes("12 34 56 78"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, bytes("12 D4 56 E8"));
}

TEST_F(OpeningFiles, TruncatesTheOutputBeforeReadingTheInput) {
  SKIP_FOR_WINDOWS_TOOLS("a FIFO");
  ASSERT_EQ(mkfifo(path("input.fifo").c_str(), 0600), 0);
  write_file(path("output.bin"), "old contents");
  const int null_input = open("/dev/null", O_RDONLY);
  const started_tool tool =
      start_tool(tool_command("pairshift", {"0", "input.fifo", "output.bin"}),
                 folder, null_input);
  close(null_input);
  const int writer = open_fifo_for_writing(path("input.fifo"), 20000, &tool);
  ASSERT_GE(writer, 0) << "the tool never opened the FIFO";
  // Nothing has been written to the FIFO yet, so the tool has not read.
  bool truncated = false;
  for (int i = 0; i < 2000 && !truncated; ++i) {
    truncated = read_file(path("output.bin")).empty();
    usleep(1000);
  }
  EXPECT_TRUE(truncated);
  const std::string position = bytes("12 34 56 78");
  ASSERT_EQ(write(writer, position.data(), position.size()), 4);
  close(writer);
  const finished_tool result = finish_tool(tool, "", 20000);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(path("output.bin")), bytes("12 D4 56 E8"));
}

} // namespace
