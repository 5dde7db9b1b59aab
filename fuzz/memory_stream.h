// Real stdio streams over the fuzzer's bytes, so that the conversions run
// through the same buffered calls as in the tools.
#ifndef FUZZ_MEMORY_STREAM_H
#define FUZZ_MEMORY_STREAM_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// fmemopen refuses an empty buffer; /dev/null is the empty input.
inline std::FILE *open_input(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return std::fopen("/dev/null", "rb");
  return fmemopen(const_cast<std::uint8_t *>(data), size, "rb");
}

// How many bytes the conversion took from the input.
inline long bytes_read(std::FILE *input) { return std::ftell(input); }

struct memory_output {
  std::FILE *stream;
  char *buffer;
  std::size_t size;
};

inline memory_output open_output() {
  memory_output output{nullptr, nullptr, 0};
  output.stream = open_memstream(&output.buffer, &output.size);
  return output;
}

// Closes the output and gives back what was written to it.
inline std::string close_output(memory_output &output) {
  std::fclose(output.stream);
  std::string written(output.buffer, output.size);
  std::free(output.buffer);
  return written;
}

#endif
