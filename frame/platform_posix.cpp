// The platform code for POSIX systems: the files, their identities and the
// signal of a file-size limit. The wait for a key is in wait_posix.cpp and
// the files beside it.
#include "files.h"
#include "write_signals.h"

#if !defined(POSIX_PLATFORM)
#error "this file is the POSIX code"
#endif

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A 32-bit build must use 64-bit offsets (_FILE_OFFSET_BITS, set by the
// build), or a file past 2 GiB would neither open nor grow.
static_assert(sizeof(off_t) >= 8, "64-bit file offsets");

static file_kind kind_of(mode_t mode) {
  if (S_ISREG(mode))
    return file_kind::regular;
  if (S_ISFIFO(mode) || S_ISSOCK(mode))
    return file_kind::pipe;
  return file_kind::other;
}

static file_identity identity_of(const struct stat &status) {
  if (S_ISBLK(status.st_mode))
    return {static_cast<std::uintmax_t>(status.st_rdev),
            {0, 0},
            file_kind::block_device};
  return {static_cast<std::uintmax_t>(status.st_dev),
          {static_cast<std::uintmax_t>(status.st_ino), 0},
          kind_of(status.st_mode)};
}

void identify_path(const char *path, file_identity &identity) {
  struct stat status;
  if (stat(path, &status) == 0)
    identity = identity_of(status);
}

// What the path names, when the input cannot be opened or looked at: a file
// that exists all the same must not receive the report.
static std::FILE *not_opened(const char *path, file_identity &identity) {
  identify_path(path, identity);
  return nullptr;
}

std::FILE *open_input(const char *path, file_identity &identity) {
  const int input = open(path, O_RDONLY | O_NOCTTY);
  if (input < 0)
    return not_opened(path, identity);
  struct stat status;
  if (fstat(input, &status) != 0 || S_ISDIR(status.st_mode)) {
    (void)close(input);
    return not_opened(path, identity);
  }
  identity = identity_of(status);
  std::FILE *stream = fdopen(input, "rb");
  if (stream == nullptr)
    (void)close(input);
  return stream;
}

bool identify_stream(std::FILE *stream, file_identity &identity) {
  struct stat status;
  if (fstat(fileno(stream), &status) != 0)
    return false;
  identity = identity_of(status);
  return true;
}

// An output that exists is opened as it is; one that does not is created
// with O_EXCL, so that the open itself tells whether this run created it. A
// path that names no file but cannot be created either (a dangling symbolic
// link) is opened as it always was: the link's target is made, and counts
// as existing.
static int open_output_file(const char *path, bool &created) {
  created = false;
  const int existing = open(path, O_WRONLY | O_NOCTTY);
  if (existing >= 0 || errno != ENOENT)
    return existing;
  const int made = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0666);
  if (made >= 0 || errno != EEXIST) {
    created = made >= 0;
    return made;
  }
  return open(path, O_WRONLY | O_CREAT | O_NOCTTY, 0666);
}

// Removes the file that this run created, by its path, but only while the
// path still names that file: a file put in its place meanwhile stays.
static void remove_made_file(int output, const char *path) {
  struct stat made;
  struct stat named;
  if (fstat(output, &made) == 0 && lstat(path, &named) == 0 &&
      made.st_dev == named.st_dev && made.st_ino == named.st_ino)
    (void)unlink(path);
  (void)close(output);
}

opened_output open_output(const file_identity &input, const char *path) {
  bool created = false;
  const int output = open_output_file(path, created);
  if (output < 0)
    return {output_not_opened, nullptr, {}};
  if (created) {
    std::FILE *stream = fdopen(output, "wb");
    if (stream == nullptr) {
      remove_made_file(output, path);
      return {output_not_opened, nullptr, {}};
    }
    return {output_opened, stream, {}};
  }
  struct stat status;
  if (fstat(output, &status) != 0) {
    (void)close(output);
    return {output_not_opened, nullptr, {}};
  }
  const file_identity identity = identity_of(status);
  if (same_file(identity, input)) {
    (void)close(output);
    return {output_is_input, nullptr, identity};
  }
  // The stream first: an output refused for want of one is not emptied.
  std::FILE *stream = fdopen(output, "wb");
  if (stream == nullptr) {
    (void)close(output);
    return {output_not_opened, nullptr, identity};
  }
  if (S_ISREG(status.st_mode) && ftruncate(output, 0) != 0) {
    (void)std::fclose(stream);
    return {output_not_opened, nullptr, identity};
  }
  return {output_opened, stream, identity};
}

static struct sigaction file_size_action;

// SIGPIPE is left as the tool found it: at its default, a reader that has
// gone ends the tool at the failing write, as it ends any filter; ignored
// or blocked, the write fails with EPIPE and is reported.
void treat_file_size_limit_as_write_error() {
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  (void)sigemptyset(&ignore.sa_mask);
  (void)sigaction(SIGXFSZ, &ignore, &file_size_action);
}

void restore_file_size_limit_signal() {
  (void)sigaction(SIGXFSZ, &file_size_action, nullptr);
}

bool reader_gone_without_a_signal() { return false; }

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
