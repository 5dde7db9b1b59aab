// pairshift's conversion over any input: always 4 bytes out, at most 4 read,
// and a backward run undone by a forward run wherever X >= 160 and Y >= 112.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "memory_stream.h"
#include "position.h"

static std::string run(const std::uint8_t *data, std::size_t size, bool forward,
                       bool &whole) {
  std::FILE *input = open_input(data, size);
  memory_output output = open_output();
  whole = shift_position(input, output.stream, forward);
  const long taken = bytes_read(input);
  std::fclose(input);
  const std::string written = close_output(output);
  if (written.size() != 4 || taken > 4 || whole != (size >= 4))
    std::abort();
  return written;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  bool whole = false;
  const std::string forward = run(data, size, true, whole);
  const std::string backward = run(data, size, false, whole);
  if (size < 4)
    return 0;
  const unsigned x = data[0] * 256U + data[1];
  const unsigned y = data[2] * 256U + data[3];
  const unsigned forward_x = static_cast<unsigned char>(forward[0]) * 256U +
                             static_cast<unsigned char>(forward[1]);
  if (forward_x != ((x + 160) & 0xFFFF))
    std::abort();
  const auto *moved_back =
      reinterpret_cast<const std::uint8_t *>(backward.data());
  const std::string restored = run(moved_back, 4, true, whole);
  const bool restorable = x >= 160 && y >= 112;
  const bool equal =
      restored == std::string(reinterpret_cast<const char *>(data), 4);
  if (restorable != equal)
    std::abort();
  return 0;
}
