// The number rule against a plain computation on 64-bit integers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame.h"

static std::int64_t reference_number(const char *text) {
  while (*text != '\0' && std::strchr(" \t\n\v\f\r", *text) != nullptr)
    ++text;
  const bool negative = *text == '-';
  if (*text == '+' || *text == '-')
    ++text;
  std::int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    value = (value * 10 + (*text - '0')) % 4294967296;
  if (negative)
    value = -value;
  value = (value % 4294967296 + 4294967296) % 4294967296;
  return value >= 2147483648 ? value - 4294967296 : value;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  if (parse_number(text.c_str()) != reference_number(text.c_str()))
    std::abort();
  return 0;
}
