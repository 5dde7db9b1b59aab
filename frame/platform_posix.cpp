// The platform code for POSIX systems: the files, their identities and the
// signals of writing. The wait for a key is in wait_posix.cpp.
#include "platform.h"

#if !defined(POSIX_PLATFORM)
#error "this file is the POSIX code"
#endif

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>

// A 32-bit build must use 64-bit offsets (_FILE_OFFSET_BITS, set by the
// build), or a file past 2 GiB would neither open nor grow.
static_assert(sizeof(off_t) >= 8, "64-bit file offsets");

static file_identity identity_of(const struct stat &status) {
  return {static_cast<std::uintmax_t>(status.st_dev),
          {static_cast<std::uintmax_t>(status.st_ino), 0},
          S_ISREG(status.st_mode)};
}

std::FILE *open_input(const char *path, file_identity &identity) {
  std::FILE *input = std::fopen(path, "rb");
  if (input == nullptr)
    return nullptr;
  struct stat status;
  if (fstat(fileno(input), &status) != 0 || S_ISDIR(status.st_mode)) {
    (void)std::fclose(input);
    return nullptr;
  }
  identity = identity_of(status);
  return input;
}

bool is_the_file(std::FILE *stream, const file_identity &file) {
  struct stat status;
  return fstat(fileno(stream), &status) == 0 &&
         same_file(identity_of(status), file);
}

opened_output open_output(const file_identity &input, const char *path) {
  const int output = open(path, O_WRONLY | O_CREAT | O_NOCTTY, 0666);
  if (output < 0)
    return {output_not_opened, nullptr};
  struct stat status;
  const bool known = fstat(output, &status) == 0;
  if (known && same_file(identity_of(status), input)) {
    (void)close(output);
    return {output_is_input, nullptr};
  }
  std::FILE *stream = nullptr;
  if (known && (!S_ISREG(status.st_mode) || ftruncate(output, 0) == 0))
    stream = fdopen(output, "wb");
  if (stream == nullptr) {
    (void)close(output);
    return {output_not_opened, nullptr};
  }
  return {output_opened, stream};
}

static struct sigaction file_size_action;
static struct sigaction broken_pipe_action;

void ignore_write_signals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  (void)sigemptyset(&ignore.sa_mask);
  (void)sigaction(SIGXFSZ, &ignore, &file_size_action);
  (void)sigaction(SIGPIPE, &ignore, &broken_pipe_action);
}

void restore_write_signals() {
  (void)sigaction(SIGXFSZ, &file_size_action, nullptr);
  (void)sigaction(SIGPIPE, &broken_pipe_action, nullptr);
}

// The null device takes the place of the output's descriptor, so that what
// the stream still holds goes nowhere when it is closed. Without one, the
// descriptor is closed under the stream, whose last flush then fails.
void drop_unwritten_output(std::FILE *output) {
  const int null_device = open("/dev/null", O_WRONLY | O_NOCTTY);
  if (null_device < 0) {
    (void)close(fileno(output));
    return;
  }
  (void)dup2(null_device, fileno(output));
  (void)close(null_device);
}
