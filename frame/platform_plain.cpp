// The plain fallback, in standard C++ alone, for a system that has neither
// POSIX nor Windows calls: no file identities, no terminal modes.
#include "platform.h"

#if !defined(PLAIN_PLATFORM)
#error "this file is the plain fallback"
#endif

#include <cstring>

bool identify_input(std::FILE * /*input*/, file_identity &identity) {
  identity = {0, 0, false};
  return true;
}

// Without file identities, only the same spelling is known to be the input.
std::FILE *open_output(const file_identity & /*input*/, const char *input_path,
                       const char *output_path, bool &names_input) {
  names_input = std::strcmp(input_path, output_path) == 0;
  return names_input ? nullptr : std::fopen(output_path, "wb");
}

void drop_unwritten_output(std::FILE * /*output*/) {}

bool close_output(std::FILE *output) { return std::fclose(output) == 0; }

void show_and_wait(const char *format, const char *path, int /*status*/) {
  (void)std::printf(format, path);
  (void)std::fflush(stdout);
  (void)std::getchar();
}
