#include "object_list.h"

constexpr word end_marker = 0xFFFF;

// A record is read whole before any of it is written, so that one cut short
// by the end of the input never reaches the output. After each record the
// stream's state says whether the input has run out: a missing byte reads as
// -1, and the words formed from it do not end the list. A lone 00 byte where an
// X word begins does (0 * 256 - 1 is 0xFFFF), and ends the list as the marker
// does.
//
// A failed read ends the list with nothing more written, not even the
// marker: the output is then a prefix of the right one, never a shorter
// list that looks whole. A failed write ends it too, at the record it hit,
// with no marker: on a full disk the writes after it would only fail again,
// and one that went through would leave a hole before it.
// close_tool_files reports both.
bool shift_object_list(std::FILE *input, std::FILE *output, word offset) {
  for (word x = read_word(input); x != end_marker; x = read_word(input)) {
    const word y = read_word(input);
    const word data_high = read_word(input);
    const word data_low = read_word(input);
    if (stream_exhausted(input)) {
      if (!stream_failed(input))
        write_word(output, end_marker);
      return false;
    }
    write_word(output, x);
    write_word(output, static_cast<word>(y + offset));
    write_word(output, data_high);
    write_word(output, data_low);
    if (stream_failed(output))
      return false;
  }
  // An X word of FFFF can be made of a byte that a failed read gave.
  if (stream_failed(input))
    return false;
  write_word(output, end_marker);
  return !stream_failed(output);
}
