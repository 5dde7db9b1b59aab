#include "position.h"

#include "frame.h"

constexpr word x_offset = 160;
constexpr word y_offset = 112;

// Forward wraps past 0xFFFF; backward stops at zero. So the two are inverse
// only for X >= 160 and Y >= 112.
static word shift(word value, word offset, bool forward) {
  if (forward)
    return static_cast<word>(value + offset);
  return value < offset ? 0 : static_cast<word>(value - offset);
}

// A word read after a failed read is made of whatever the stream gave
// meanwhile, so nothing more is written then: what was is a prefix of the
// right output. The end of the input is no failure: its -1 bytes take part.
bool shift_position(std::FILE *input, std::FILE *output, bool forward) {
  const word x = read_word(input);
  if (stream_failed(input))
    return false;
  write_word(output, shift(x, x_offset, forward));
  const word y = read_word(input);
  if (stream_failed(input))
    return false;
  write_word(output, shift(y, y_offset, forward));
  return !stream_exhausted(input);
}
