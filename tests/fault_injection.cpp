// Loaded into a tool under test with LD_PRELOAD: makes the calls by which a
// tool learns what its files are fail, or slow, as on a failing disk or a
// slow network file system. Needs no privileges and leaves the tools as
// they ship.
//   SHIFTTOOLS_FAIL_FSTAT=read   fstat of a descriptor open for reading only
//   SHIFTTOOLS_FAIL_FSTAT=write  fstat of a descriptor open for writing
//                                fails with EIO
//   SHIFTTOOLS_FAIL_FSTAT=read-again  the same, but the first such call
//                                goes through
//   SHIFTTOOLS_DELAY_MS=N        every open, fopen, stat and fstat returns N
//                                milliseconds late
//   SHIFTTOOLS_FAULT_LOG=PATH    gets a line when the library is loaded
//                                ("loaded"), and one for each fault it
//                                makes ("fstat failed", "delayed"), so that
//                                a test can tell that its faults were made
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

template <typename Function> Function next(const char *name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Appends the line to the log, through the real open.
void note(const char *line) {
  const char *log = std::getenv("SHIFTTOOLS_FAULT_LOG");
  if (log == nullptr)
    return;
  using call = int (*)(const char *, int, ...);
  static const call real_open = next<call>("open");
  const int fd =
      real_open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    return;
  const std::size_t size = std::strlen(line);
  if (write(fd, line, size) != static_cast<ssize_t>(size))
    std::abort();
  close(fd);
}

__attribute__((constructor)) void announce() { note("loaded\n"); }

void delay() {
  const char *ms = std::getenv("SHIFTTOOLS_DELAY_MS");
  if (ms == nullptr)
    return;
  const long wait_ms = std::atol(ms);
  const timespec wait = {wait_ms / 1000, (wait_ms % 1000) * 1000000};
  nanosleep(&wait, nullptr);
  note("delayed\n");
}

bool fails(int fd) {
  const char *which = std::getenv("SHIFTTOOLS_FAIL_FSTAT");
  if (which == nullptr)
    return false;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0)
    return false;
  const bool read_only = (flags & O_ACCMODE) == O_RDONLY;
  if (read_only && std::strcmp(which, "read-again") == 0) {
    static int reads_identified = 0;
    return ++reads_identified > 1;
  }
  return std::strcmp(which, read_only ? "read" : "write") == 0;
}

template <typename Result> Result late(Result result) {
  const int saved = errno;
  delay();
  errno = saved;
  return result;
}

// fstat and fstat64 alike: fails as asked, or calls the real one, late.
template <typename Status>
int identify(const char *name, int fd, Status *status) {
  if (fails(fd)) {
    note("fstat failed\n");
    errno = EIO;
    return late(-1);
  }
  using call = int (*)(int, Status *);
  const call real = next<call>(name); // by name: the two may be one type
  return late(real(fd, status));
}

template <typename Status>
int stat_late(const char *name, const char *path, Status *status) {
  using call = int (*)(const char *, Status *);
  const call real = next<call>(name);
  return late(real(path, status));
}

// open and open64 alike (a 32-bit build with 64-bit offsets calls open64).
int open_late(const char *name, const char *path, int flags, mode_t mode) {
  using call = int (*)(const char *, int, ...);
  const call real = next<call>(name);
  return late(real(path, flags, mode));
}

} // namespace

extern "C" {

int fstat(int fd, struct stat *status) { return identify("fstat", fd, status); }

int fstat64(int fd, struct stat64 *status) {
  return identify("fstat64", fd, status);
}

// What a 32-bit build with 64-bit times calls for fstat and stat. Nothing
// calls them elsewhere.
int __fstat64_time64(int fd, struct stat *status) {
  return identify("__fstat64_time64", fd, status);
}

int stat(const char *path, struct stat *status) {
  return stat_late("stat", path, status);
}

int stat64(const char *path, struct stat64 *status) {
  return stat_late("stat64", path, status);
}

int __stat64_time64(const char *path, struct stat *status) {
  return stat_late("__stat64_time64", path, status);
}

int open(const char *path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(rest, mode_t) : 0;
  va_end(rest);
  return open_late("open", path, flags, mode);
}

int open64(const char *path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(rest, mode_t) : 0;
  va_end(rest);
  return open_late("open64", path, flags, mode);
}

FILE *fopen(const char *path, const char *mode) {
  using call = FILE *(*)(const char *, const char *);
  static const call real = next<call>("fopen");
  return late(real(path, mode));
}

FILE *fopen64(const char *path, const char *mode) {
  using call = FILE *(*)(const char *, const char *);
  static const call real = next<call>("fopen64");
  return late(real(path, mode));
}

} // extern "C"
