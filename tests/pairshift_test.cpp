// pairshift as a real process: its conversion in both directions, and its
// own entry function (the arguments, the usage).
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "tool_test.h"

namespace {

const std::string short_input_text = short_input_message("input.bin");
const char *const short_input = short_input_text.c_str();

const conversion_case position_cases[] = {
    {"0", "00 00 00 00", "00 A0 00 70", "", 0},
    {"1", "00 A0 00 70", "00 00 00 00", "", 0},
    {"1", "00 10 00 20", "00 00 00 00", "", 0},
    {"1", "00 9F 00 6F", "00 00 00 00", "", 0},
    {"0", "FF FF FF FF", "00 9F 00 6F", "", 0},
    {"1", "FF FF FF FF", "FF 5F FF 8F", "", 0},
    {"0", "12 34 56 78", "12 D4 56 E8", "", 0},
    {"-3", "12 34 56 78", "11 94 56 08", "", 0},
    {"abc", "12 34 56 78", "12 D4 56 E8", "", 0},
    {"0", "12 34 56 78 9A BC", "12 D4 56 E8", "", 0},
    // Bytes that a text-mode stream would change come through as they are.
    {"0", "0A 1A 0D 0A", "0A BA 0D 7A", "", 0},
    {"1", "0D 0A 1A 0D", "0C 6A 19 9D", "", 0},
    // The number rule picks the direction: only a value of 0 is forward.
    {"+0", "12 34 56 78", "12 D4 56 E8", "", 0},
    {"-0", "12 34 56 78", "12 D4 56 E8", "", 0},
    {"", "12 34 56 78", "12 D4 56 E8", "", 0},
    {"0x10", "12 34 56 78", "12 D4 56 E8", "", 0},
    {"4294967296", "12 34 56 78", "12 D4 56 E8", "", 0},
    {" 7", "12 34 56 78", "11 94 56 08", "", 0},
    {"12abc", "12 34 56 78", "11 94 56 08", "", 0},
    // Among three arguments, --help and --version are numbers too: 0.
    {"--help", "12 34 56 78", "12 D4 56 E8", "", 0},
    {"--version", "12 34 56 78", "12 D4 56 E8", "", 0},
    // A short input is converted all the same, with each missing byte read
    // as -1, and then reported.
    {"0", "", "FF 9F FF 6F", short_input, 65},
    {"1", "", "FE 5F FE 8F", short_input, 65},
    {"0", "05", "05 9F FF 6F", short_input, 65},
    {"0", "12 34 56", "12 D4 56 6F", short_input, 65},
};

class Pairshift : public PairshiftTest {};

TEST_F(Pairshift, ConvertsThePositionInBothDirections) {
  for (const conversion_case &c : position_cases)
    expect_conversion("pairshift", folder, c);
}

TEST_F(Pairshift, ABackwardThenForwardRunRestoresOnlyPositionsAboveTheOffsets) {
  const std::pair<const char *, bool> positions[] = {
      {"00 A0 00 70", true},  {"12 34 56 78", true},  {"FF FF FF FF", true},
      {"00 9F 00 70", false}, {"00 A0 00 6F", false}, {"00 00 00 00", false},
  };
  for (const auto &[position, restored] : positions) {
    write_file(path("a"), bytes(position));
    EXPECT_EQ(run({"1", "a", "b"}).status, 0);
    EXPECT_EQ(run({"0", "b", "c"}).status, 0);
    EXPECT_EQ(read_file(path("c")) == bytes(position), restored) << position;
  }
}

TEST_F(Pairshift, FewerThanThreeArgumentsShowTheUsageAndOpenNothing) {
  expect_usage("pairshift", folder, pairshift_usage);
  expect_help_and_version("pairshift", folder, pairshift_usage);
}

} // namespace
