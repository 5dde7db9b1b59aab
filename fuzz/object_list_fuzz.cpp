// listshift's conversion over any input. The first two bytes are the offset,
// the rest is the list. The output is always 8k + 2 bytes ending FF FF, each
// record is its input record but for Y + offset, nothing after the marker is
// read, and the run ends.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "memory_stream.h"
#include "object_list.h"

static unsigned word_at(const std::uint8_t *bytes, std::size_t at) {
  return bytes[at] * 256U + bytes[at + 1];
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  if (size < 2)
    return 0;
  const auto offset = static_cast<word>(word_at(data, 0));
  const std::uint8_t *list = data + 2;
  const std::size_t list_size = size - 2;

  std::FILE *input = open_input(list, list_size);
  memory_output output = open_output();
  const bool ended = shift_object_list(input, output.stream, offset);
  const auto taken = static_cast<std::size_t>(bytes_read(input));
  std::fclose(input);
  const std::string written = close_output(output);
  const auto *out = reinterpret_cast<const std::uint8_t *>(written.data());

  if (written.size() % 8 != 2 || word_at(out, written.size() - 2) != 0xFFFF)
    std::abort();
  const std::size_t records = written.size() / 8;
  for (std::size_t at = 0; at < records * 8; at += 8) {
    if (word_at(out, at) != word_at(list, at) || word_at(list, at) == 0xFFFF ||
        word_at(out, at + 2) != ((word_at(list, at + 2) + offset) & 0xFFFF) ||
        word_at(out, at + 4) != word_at(list, at + 4) ||
        word_at(out, at + 6) != word_at(list, at + 6))
      std::abort();
  }
  const std::size_t end = records * 8;
  const bool marker = end + 2 <= list_size && word_at(list, end) == 0xFFFF;
  const bool lone_zero = end + 1 == list_size && list[end] == 0;
  if (ended != (marker || lone_zero))
    std::abort();
  // At the marker exactly its two bytes were read; otherwise the input ran
  // out before a whole record followed.
  if (marker && taken != end + 2)
    std::abort();
  if (!ended && (taken != list_size || list_size - end >= 8))
    std::abort();
  return 0;
}
