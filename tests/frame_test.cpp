// The frame's number rule, its word and byte calls over real streams, and
// what a key is by its bytes.
#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "frame.h"
#include "key.h"

namespace {

struct number_case {
  const char *text;
  std::int32_t value;
};

TEST(ParseNumber, ReadsTheTextAsAtolDoesAndWrapsIn32Bits) {
  const number_case cases[] = {
      {"0", 0},
      {"7", 7},
      {"-3", -3},
      {"+0", 0},
      {"-0", 0},
      {"+42", 42},
      {" 7", 7},
      {"\t\n\v\f\r 7", 7},
      {"12abc", 12},
      {"12 34", 12},
      {"abc", 0},
      {"", 0},
      {"0x10", 0},
      {"+-5", 0},
      {"--5", 0},
      {"- 5", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"2147483648", INT32_MIN},
      {"-2147483648", INT32_MIN},
      {"-2147483649", 2147483647},
      {"4294967295", -1},
      {"4294967296", 0},
      {"4294967312", 16},
      {"-4294967296", 0},
      {"99999999999999999999", 1661992959},
      {"65535", 65535},
      {"70000", 70000},
      // Only the six white space bytes are skipped, and only 0 to 9 are
      // digits: the bytes next to them in ASCII end the number.
      {"\x01"
       "7",
       0},
      {"\xc3\xa9"
       "7",
       0},
      {"1/2", 1},
      {"1:2", 1},
      {"/7", 0},
      {":7", 0},
      {"#7", 0},
      {",7", 0},
  };
  for (const number_case &c : cases)
    EXPECT_EQ(parse_number(c.text), c.value) << '"' << c.text << '"';
}

// A temporary stream holding the given bytes, ready to be read.
std::FILE *stream_of(const std::string &bytes) {
  std::FILE *stream = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::rewind(stream);
  return stream;
}

std::string contents_of(std::FILE *stream) {
  std::rewind(stream);
  std::string bytes;
  for (int c = std::getc(stream); c != EOF; c = std::getc(stream))
    bytes.push_back(static_cast<char>(c));
  return bytes;
}

struct word_case {
  std::string bytes;
  word value;
};

TEST(ReadWord, TakesTheHighByteFirstAndCountsMissingBytesAsMinusOne) {
  const word_case cases[] = {
      {std::string("\x12\x34", 2), 0x1234},
      {std::string("\xFF\xFF", 2), 0xFFFF},
      {std::string("\x00\x00", 2), 0x0000},
      {std::string("\x12", 1), 0x11FF},
      {std::string("\x00", 1), 0xFFFF},
      {std::string("\xFF", 1), 0xFEFF},
      {std::string(), 0xFEFF},
  };
  for (const word_case &c : cases) {
    std::FILE *input = stream_of(c.bytes);
    EXPECT_EQ(read_word(input), c.value) << c.bytes.size() << " bytes";
    std::fclose(input);
  }
}

TEST(ReadWord, KeepsReadingMinusOneAfterTheEnd) {
  std::FILE *input = stream_of("\x01\x02\x03");
  EXPECT_EQ(read_word(input), 0x0102);
  EXPECT_EQ(read_word(input), 0x02FF);
  EXPECT_EQ(read_word(input), 0xFEFF);
  EXPECT_EQ(read_word(input), 0xFEFF);
  std::fclose(input);
}

TEST(WriteWord, WritesTheHighByteFirst) {
  std::FILE *output = std::tmpfile();
  write_word(output, 0x1234);
  write_word(output, 0x00FF);
  write_word(output, 0xFF00);
  EXPECT_EQ(contents_of(output), std::string("\x12\x34\x00\xFF\xFF\x00", 6));
  std::fclose(output);
}

TEST(CopyByte, CopiesEveryByteValueAndWritesTheEndAsFF) {
  std::string all;
  for (int value = 0; value < 256; ++value)
    all.push_back(static_cast<char>(value));
  std::FILE *input = stream_of(all);
  std::FILE *output = std::tmpfile();
  for (int i = 0; i < 258; ++i)
    copy_byte(input, output);
  EXPECT_EQ(contents_of(output), all + "\xFF\xFF");
  std::fclose(input);
  std::fclose(output);
}

TEST(StreamExhausted, IsSetByTheFirstReadPastTheEnd) {
  std::FILE *input = stream_of("\x01\x02");
  EXPECT_EQ(read_word(input), 0x0102);
  EXPECT_FALSE(stream_exhausted(input));
  EXPECT_EQ(read_word(input), 0xFEFF);
  EXPECT_TRUE(stream_exhausted(input));
  std::fclose(input);
}

// Each prefix of a key's bytes is not yet whole, the whole key is; for the
// keys that end on a byte that does not fit, the bytes before that byte are
// not whole either.
TEST(IsWholeKey, TellsAKeyByItsBytes) {
  const char *const keys[] = {
      "x", "\x03", "\x7f",
      "\xc3\xa9",         // e acute
      "\xe2\x82\xac",     // euro
      "\xf0\x9f\x98\x80", // a four-byte character
      "\x1b[A",           // Up
      "\x1bOP",           // F1
      "\x1b[[A",          // F1 on the Linux console
      "\x1b[15~",         // F5
      "\x1b[1;5A",        // Ctrl-Up
      "\x1b[<0;12;5M",    // a mouse report
      "\x1bx",            // Alt-x
      "\x1b\x1b",         // Alt-ESC
      "\xe2\x61",         // a lead byte, then a byte that does not fit
      "\x1b[1\x07",       // a control sequence cut by a byte that does not fit
      "\x80",             // a byte that leads nothing
      "\xc0",             // a lead byte that UTF-8 never uses
      "\xc1", "\xf5",
      // The bounds of each range of lead and continuation bytes.
      "\xc2\xa3",         // the pound sign, led by the lowest lead
      "\xdf\xbf",         // U+07FF, the highest two-byte character
      "\xe0\xa4\x85",     // U+0905, led by the lowest three-byte lead
      "\xe2\x80\x94",     // the em dash, with the lowest continuation
      "\xef\xbf\xbd",     // U+FFFD, the highest three-byte lead
      "\xf4\x8f\xbf\xbf", // U+10FFFF, the highest four-byte lead
      "\xe2\x7f",         // a lead byte, then DEL, which continues nothing
      "\xe2\xc0",         // a lead byte, then one past the continuations
      // The byte classes of a control sequence.
      "\x1b[a",     // Shift-Up on rxvt: ESC [ and a final byte
      "\x1b[1 @",   // an intermediate byte
      "\x1b[2@",    // the lowest final byte
      "\x1b[?1;2c", // the highest parameter byte
      "\x1b[\x1f",  // a control byte, which ends the sequence
  };
  for (const char *key : keys) {
    const std::string bytes = key;
    SCOPED_TRACE(testing::PrintToString(bytes));
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    for (std::size_t size = 0; size < bytes.size(); ++size)
      EXPECT_FALSE(is_whole_key(data, size)) << size << " bytes";
    EXPECT_TRUE(is_whole_key(data, bytes.size()));
  }
}

} // namespace
