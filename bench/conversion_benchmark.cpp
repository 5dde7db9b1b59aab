// The per-byte path and both conversions over in-memory streams, in bytes
// per second: what the tools cost without the file system.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "frame.h"
#include "object_list.h"
#include "position.h"

namespace {

constexpr std::size_t list_size = std::size_t{1} << 20;

std::string random_list() {
  std::mt19937 random(1);
  std::string list(list_size - 2, '\0');
  for (std::size_t at = 0; at < list.size(); ++at)
    list[at] = static_cast<char>(random() & (at % 8 == 0 ? 0x7F : 0xFF));
  return list + "\xFF\xFF";
}

// Streams over the input text and over an output buffer of the same size,
// with 64 KiB buffers as in the tools.
struct memory_files {
  std::FILE *input;
  std::FILE *output;
};

constexpr std::size_t buffer_size = std::size_t{64} * 1024;
char input_buffer[buffer_size];
char output_buffer[buffer_size];

memory_files open_memory(std::string &input, std::string &output) {
  memory_files files{fmemopen(input.data(), input.size(), "rb"),
                     fmemopen(output.data(), output.size(), "wb")};
  std::setvbuf(files.input, input_buffer, _IOFBF, buffer_size);
  std::setvbuf(files.output, output_buffer, _IOFBF, buffer_size);
  return files;
}

void close_memory(memory_files &files) {
  std::fclose(files.input);
  std::fclose(files.output);
}

void CopyByte(benchmark::State &state) {
  std::string input = random_list();
  std::string output(input.size(), '\0');
  for (auto _ : state) {
    memory_files files = open_memory(input, output);
    for (std::size_t i = 0; i < input.size(); ++i)
      copy_byte(files.input, files.output);
    close_memory(files);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(input.size()));
}
BENCHMARK(CopyByte);

void ShiftObjectList(benchmark::State &state) {
  std::string input = random_list();
  std::string output(input.size(), '\0');
  for (auto _ : state) {
    memory_files files = open_memory(input, output);
    benchmark::DoNotOptimize(shift_object_list(files.input, files.output, 5));
    close_memory(files);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(input.size()));
}
BENCHMARK(ShiftObjectList);

void ShiftPosition(benchmark::State &state) {
  std::string input = "\x12\x34\x56\x78";
  std::string output(4, '\0');
  for (auto _ : state) {
    memory_files files = open_memory(input, output);
    benchmark::DoNotOptimize(shift_position(files.input, files.output, true));
    close_memory(files);
  }
  state.SetBytesProcessed(state.iterations() * 4);
}
BENCHMARK(ShiftPosition);

} // namespace

BENCHMARK_MAIN();
