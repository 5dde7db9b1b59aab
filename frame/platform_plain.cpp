// The plain fallback, in standard C++ alone, for a system that has neither
// POSIX nor Windows calls: no file identities, no terminal modes.
#include "files.h"
#include "wait.h"
#include "write_signals.h"

#if !defined(PLAIN_PLATFORM)
#error "this file is the plain fallback"
#endif

#include <cstring>

std::FILE *open_input(const char *path, file_identity &identity) {
  identity = {0, {0, 0}, file_kind::other, path};
  return std::fopen(path, "rb");
}

// A stream has no name to compare.
bool identify_stream(std::FILE * /*stream*/, file_identity & /*identity*/) {
  return false;
}

void identify_path(const char * /*path*/, file_identity & /*identity*/) {}

// Without file identities, only the same spelling is known to be the input.
opened_output open_output(const file_identity &input, const char *path) {
  const file_identity unknown = {0, {0, 0}, file_kind::other, path};
  if (std::strcmp(input.path, path) == 0)
    return {output_is_input, nullptr, unknown};
  std::FILE *output = std::fopen(path, "wb");
  return {output != nullptr ? output_opened : output_not_opened, output,
          unknown};
}

void treat_file_size_limit_as_write_error() {}

void restore_file_size_limit_signal() {}

bool reader_gone_without_a_signal() { return false; }

void drop_unwritten_output(std::FILE * /*output*/) {}

void show_and_wait(std::FILE *report, const char *format, const char *path) {
  if (report != nullptr) {
    (void)std::fprintf(report, format, path);
    (void)std::fflush(report);
  }
  (void)std::getchar();
}

bool print_bytes(std::FILE *stream, const char *bytes, std::size_t size) {
  return std::fwrite(bytes, 1, size, stream) == size &&
         std::fflush(stream) == 0;
}
