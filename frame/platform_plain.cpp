// The plain fallback, in standard C++ alone, for a system that has neither
// POSIX nor Windows calls: no file identities, no terminal modes.
#include "platform.h"

#if !defined(PLAIN_PLATFORM)
#error "this file is the plain fallback"
#endif

#include <cstring>

bool is_readable_kind(std::FILE * /*input*/) { return true; }

// Without file identities, only the same spelling is known to be the input.
std::FILE *open_output(std::FILE * /*input*/, const char *input_path,
                       const char *output_path, bool &names_input) {
  names_input = std::strcmp(input_path, output_path) == 0;
  return names_input ? nullptr : std::fopen(output_path, "wb");
}

void drop_unwritten_output(std::FILE * /*output*/) {}

void show_and_wait(const char *format, const char *path, int /*status*/) {
  (void)std::printf(format, path);
  (void)std::fflush(stdout);
  (void)std::getchar();
}
