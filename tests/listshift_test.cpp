// listshift as a real process: its conversion, and its own entry function
// (the argument check and the closing). The rest of the frame is tested
// through pairshift (pairshift_test.cpp, wait_test.cpp) and through both
// tools (file_safety_test.cpp).
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "tool_test.h"

namespace {

const std::string unended_text = unended_input_message("input.bin");
const char *const unended = unended_text.c_str();

const conversion_case list_cases[] = {
    {"16", "00 10 00 20 01 02 03 04 FF FF", "00 10 00 30 01 02 03 04 FF FF", "",
     0},
    {"-32", "00 10 00 10 AA BB CC DD FF FF", "00 10 FF F0 AA BB CC DD FF FF",
     "", 0},
    {"70000", "00 00 00 00 00 00 00 00 FF FF", "00 00 11 70 00 00 00 00 FF FF",
     "", 0},
    {"65535", "00 01 00 02 03 04 05 06 FF FF", "00 01 00 01 03 04 05 06 FF FF",
     "", 0},
    {"-1", "00 01 00 02 03 04 05 06 FF FF", "00 01 00 01 03 04 05 06 FF FF", "",
     0},
    {"4294967312", "00 01 00 02 03 04 05 06 FF FF",
     "00 01 00 12 03 04 05 06 FF FF", "", 0},
    {"5", "00 01 00 02 03 04 05 06 00 07 00 08 09 0A 0B 0C FF FF",
     "00 01 00 07 03 04 05 06 00 07 00 0D 09 0A 0B 0C FF FF", "", 0},
    {"abc", "00 01 00 02 03 04 05 06 FF FF", "00 01 00 02 03 04 05 06 FF FF",
     "", 0},
    {"--help", "00 01 00 02 03 04 05 06 FF FF", "00 01 00 02 03 04 05 06 FF FF",
     "", 0},
    // Bytes that a text-mode stream would change come through as they are.
    {"1", "0A 1A 0D 0A 1A 0D 0A 0D FF FF", "0A 1A 0D 0B 1A 0D 0A 0D FF FF", "",
     0},
    // Only the X word can end the list.
    {"0", "00 01 FF FF 00 00 00 00 FF FF", "00 01 FF FF 00 00 00 00 FF FF", "",
     0},
    {"0", "00 01 00 02 FF FF FF FF FF FF", "00 01 00 02 FF FF FF FF FF FF", "",
     0},
    {"1", "FF FE 00 00 00 00 00 00 FF FF", "FF FE 00 01 00 00 00 00 FF FF", "",
     0},
    // Nothing after the marker is read, so a full closing record shrinks.
    {"0", "FF FF", "FF FF", "", 0},
    {"0", "FF FF AA BB CC DD EE FF", "FF FF", "", 0},
    {"0", "00 01 00 02 03 04 05 06 FF FF 00 00 00 00 00 00",
     "00 01 00 02 03 04 05 06 FF FF", "", 0},
    // A lone 00 where an X word begins reads as 0 * 256 - 1 = FFFF.
    {"3", "00 01 00 02 03 04 05 06 00", "00 01 00 05 03 04 05 06 FF FF", "", 0},
    {"3", "00", "FF FF", "", 0},
    // An input that ends before its marker: the complete records, then the
    // marker, so that the output is still a list.
    {"3", "", "FF FF", unended, 65},
    {"3", "FF", "FF FF", unended, 65},
    {"3", "00 01 00 02 03 04 05 06 00 07 00 08 09 0A 0B 0C",
     "00 01 00 05 03 04 05 06 00 07 00 0B 09 0A 0B 0C FF FF", unended, 65},
};

class Listshift : public ToolTest {};

TEST_F(Listshift, MovesTheYWordOfEveryRecord) {
  for (const conversion_case &c : list_cases)
    expect_conversion("listshift", folder, c);
}

TEST_F(Listshift, ARecordCutShortIsNotWritten) {
  const std::string record = "00 01 00 02 03 04 05 06 ";
  const std::string moved = "00 01 00 09 03 04 05 06 ";
  const std::string next = "0A 0B 0C 0D 0E 0F 10";
  for (std::size_t cut = 1; cut <= 7; ++cut) {
    const std::string input = record + next.substr(0, cut * 3 - 1);
    const std::string output = moved + "FF FF";
    expect_conversion("listshift", folder,
                      {"7", input.c_str(), output.c_str(), unended, 65});
  }
}

TEST_F(Listshift, FewerThanThreeArgumentsShowTheUsageAndOpenNothing) {
  expect_usage("listshift", folder, listshift_usage);
  expect_help_and_version("listshift", folder, listshift_usage);
}

// The conversion as plainly as it can be said, for lists with no X of FFFF.
std::string shifted(const std::string &list, std::uint16_t offset) {
  std::string result = list;
  for (std::size_t at = 0; at + 8 <= list.size(); at += 8) {
    const auto y = static_cast<std::uint16_t>(
        static_cast<unsigned char>(list[at + 2]) * 256 +
        static_cast<unsigned char>(list[at + 3]) + offset);
    result[at + 2] = static_cast<char>(y >> 8);
    result[at + 3] = static_cast<char>(y & 0xFF);
  }
  return result;
}

TEST_F(Listshift, AgreesWithAModelOnManyRandomRecords) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::uniform_int_distribution<std::int64_t> any_number(-5000000000,
                                                         5000000000);
  for (int round = 0; round < 4; ++round) {
    std::string list;
    for (int record = 0; record < 20000; ++record)
      for (int i = 0; i < 8; ++i)
        list.push_back(static_cast<char>(any_byte(random)));
    for (std::size_t at = 0; at < list.size(); at += 8)
      if (list.compare(at, 2, "\xFF\xFF") == 0)
        list[at + 1] = '\xFE';
    list += "\xFF\xFF";
    const std::int64_t number = any_number(random);
    const auto offset =
        static_cast<std::uint16_t>(static_cast<std::uint64_t>(number) & 0xFFFF);
    write_file(path("input.bin"), list);
    const finished_tool result =
        run_tool("listshift",
                 {std::to_string(number), "input.bin", "output.bin"}, folder);
    EXPECT_EQ(result.status, 0) << number;
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(read_file(path("output.bin")) == shifted(list, offset))
        << "offset " << number;
  }
}

} // namespace
