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

bool shift_position(std::FILE *input, std::FILE *output, bool forward) {
  write_word(output, shift(read_word(input), x_offset, forward));
  write_word(output, shift(read_word(input), y_offset, forward));
  return !input_ended(input);
}
