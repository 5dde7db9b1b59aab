// What a key is, by its bytes: a pure function, so that the wait's reading
// loop needs to know nothing of encodings and escape sequences.
#include "key.h"

constexpr unsigned char escape = 0x1B;

static bool in_range(unsigned char byte, unsigned char low,
                     unsigned char high) {
  return byte >= low && byte <= high;
}

// How many bytes a UTF-8 character has, by its lead byte; 0 for a byte that
// leads none.
static std::size_t utf8_length(unsigned char lead) {
  if (in_range(lead, 0xC2, 0xDF))
    return 2;
  if (in_range(lead, 0xE0, 0xEF))
    return 3;
  if (in_range(lead, 0xF0, 0xF4))
    return 4;
  return 0;
}

static bool whole_character(const unsigned char *key, std::size_t size,
                            std::size_t length) {
  for (std::size_t at = 1; at < size; ++at)
    if (!in_range(key[at], 0x80, 0xBF))
      return true;
  return size >= length;
}

// ESC [ then parameter bytes (0x30-0x3F) and intermediate bytes (0x20-0x2F)
// up to one final byte (0x40-0x7E).
static bool whole_control_sequence(const unsigned char *key, std::size_t size) {
  if (size > 2 && key[2] == '[')
    return size >= 4;
  for (std::size_t at = 2; at < size; ++at)
    if (!in_range(key[at], 0x20, 0x3F))
      return true;
  return false;
}

bool is_whole_key(const unsigned char *key, std::size_t size) {
  if (size == 0)
    return false;
  if (key[0] == escape) {
    if (size == 1)
      return false;
    if (key[1] == '[')
      return whole_control_sequence(key, size);
    if (key[1] == 'O')
      return size >= 3;
    return true;
  }
  const std::size_t length = utf8_length(key[0]);
  return length == 0 || whole_character(key, size, length);
}
