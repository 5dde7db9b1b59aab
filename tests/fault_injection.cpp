// Loaded into a tool under test with LD_PRELOAD: makes the calls by which a
// tool learns what its files are, empties its output and sets its terminal
// fail, or slow, as on a failing disk, a slow network file system or a busy
// machine. Needs no privileges and leaves the tools as they ship.
//   SHIFTTOOLS_FAIL_FSTAT=read   fstat of a descriptor open for reading only
//   SHIFTTOOLS_FAIL_FSTAT=write  fstat of a descriptor open for writing
//                                fails with EIO
//   SHIFTTOOLS_FAIL_FSTAT=read-again  the same, but the first such call
//                                goes through
//   SHIFTTOOLS_INODE=N           every fstat that succeeds gives inode
//                                number N, as files of two file systems may
//   SHIFTTOOLS_FAIL_FTRUNCATE=1  ftruncate fails with EIO
//   SHIFTTOOLS_FAIL_TCSETATTR=EINTR  the first tcsetattr fails with EINTR
//   SHIFTTOOLS_FAIL_TCSETATTR=EIO    every tcsetattr fails with EIO
//   SHIFTTOOLS_FAIL_TCGETATTR=1  every tcgetattr fails with EIO
//   SHIFTTOOLS_NOTE_TCGETATTR=1  every tcgetattr is noted ("tcgetattr")
//   SHIFTTOOLS_FAIL_OPEN=PATH    every open of PATH fails with EMFILE
//   SHIFTTOOLS_FAIL_STAT=PATH    every stat of PATH fails with ENOENT
//   SHIFTTOOLS_FAIL_FDOPEN=1     fdopen of a descriptor open for writing
//                                fails with ENOMEM; =read, of one open for
//                                reading alone
//   SHIFTTOOLS_DELAY_FDOPEN_MS=N  fdopen of a descriptor open for writing
//                                waits N milliseconds first
//   SHIFTTOOLS_DELAY_TCFLUSH_MS=N  every tcflush waits N milliseconds first
//   SHIFTTOOLS_FAIL_READ=1       every read of standard input fails with EIO
//   SHIFTTOOLS_FAIL_READ=second  the second read of standard input fails,
//                                leaving '[' in its buffer
//   SHIFTTOOLS_CATCH_SIGNALS="N M ..."  a handler that notes the signal
//                                and returns is in place from the start
//                                for each signal number of the list
//   SHIFTTOOLS_DELAY_MS=N        every open, fopen, stat and fstat returns N
//                                milliseconds late
//   SHIFTTOOLS_DELAY_TCSETATTR_MS=N  every tcsetattr takes effect, then
//                                returns N milliseconds late
//   SHIFTTOOLS_DELAY_EXIT_MS=N   exit waits N milliseconds first
//   SHIFTTOOLS_FAIL_TTYNAME=1    every ttyname fails with ENOTTY
//   SHIFTTOOLS_FAIL_LOCK=ENOLCK  every fcntl that takes a record lock
//                                (F_SETLK, F_SETLKW) fails with ENOLCK; or
//                                =EINVAL, with EINVAL
//   SHIFTTOOLS_ERRNO_AT_LOAD=1   errno is ENOENT once the library is loaded,
//                                as a library whose own open failed leaves
//                                it ("errno left")
//   SHIFTTOOLS_FAULT_LOG=PATH    gets a line when the library is loaded
//                                ("loaded"), and one for each fault it
//                                makes ("fstat failed", "inode replaced",
//                                "ftruncate failed", "tcsetattr failed",
//                                "tcgetattr failed", "open failed",
//                                "fdopen failed", "read failed", "delayed",
//                                "tcsetattr delayed", "fdopen delayed",
//                                "tcflush delayed",
//                                "exit delayed", "handlers set",
//                                "ttyname failed", "stat failed", "lock
//                                failed", "signal N caught"), written before a
//                                delay starts, so that a test can tell that its
//                                faults were made, and when; and while
//                                SHIFTTOOLS_FAIL_FSTAT is set, a line
//                                "fstat for reading" for every fstat of a
//                                descriptor open for reading only
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <csignal>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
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

void on_caught_signal(int number) {
  char line[32];
  std::snprintf(line, sizeof line, "signal %d caught\n", number);
  note(line);
}

// A handler that notes and returns for each signal of the list.
void catch_signals(const char *numbers) {
  bool all_set = true;
  for (char *end = nullptr;; numbers = end) {
    const long number = std::strtol(numbers, &end, 10);
    if (end == numbers)
      break;
    all_set = signal(static_cast<int>(number), on_caught_signal) != SIG_ERR &&
              all_set;
  }
  if (all_set)
    note("handlers set\n");
}

__attribute__((constructor)) void announce() {
  note("loaded\n");
  if (const char *numbers = std::getenv("SHIFTTOOLS_CATCH_SIGNALS"))
    catch_signals(numbers);
  if (std::getenv("SHIFTTOOLS_ERRNO_AT_LOAD") != nullptr) {
    note("errno left\n");
    errno = ENOENT;
  }
}

// Sleeps for the whole time, even when signals interrupt it.
void sleep_ms(long wait_ms) {
  timespec wait = {wait_ms / 1000, (wait_ms % 1000) * 1000000};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// Notes the delay named by the variable, if it is set, then makes it.
void delay_as_set(const char *variable, const char *line) {
  const char *ms = std::getenv(variable);
  if (ms == nullptr)
    return;
  const int saved = errno;
  note(line);
  sleep_ms(std::atol(ms));
  errno = saved;
}

void delay() { delay_as_set("SHIFTTOOLS_DELAY_MS", "delayed\n"); }

bool is_set(const char *variable, const char *value) {
  const char *set = std::getenv(variable);
  return set != nullptr && std::strcmp(set, value) == 0;
}

bool fails(int fd) {
  const char *which = std::getenv("SHIFTTOOLS_FAIL_FSTAT");
  if (which == nullptr)
    return false;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0)
    return false;
  const bool read_only = (flags & O_ACCMODE) == O_RDONLY;
  if (read_only)
    note("fstat for reading\n");
  if (read_only && std::strcmp(which, "read-again") == 0) {
    static int reads_identified = 0;
    return ++reads_identified > 1;
  }
  return std::strcmp(which, read_only ? "read" : "write") == 0;
}

template <typename Result> Result late(Result result) {
  delay();
  return result;
}

template <typename Status> void set_inode(Status *status, long number) {
  status->st_ino = static_cast<decltype(status->st_ino)>(number);
}

// fstat and its kin alike: fails as asked, or calls the real one, late.
template <typename Status>
int identify(const char *name, int fd, Status *status,
             void (*set_inode_of)(Status *, long)) {
  if (fails(fd)) {
    note("fstat failed\n");
    errno = EIO;
    return late(-1);
  }
  using call = int (*)(int, Status *);
  const call real = next<call>(name); // by name: the two may be one type
  const int result = real(fd, status);
  const char *inode = std::getenv("SHIFTTOOLS_INODE");
  if (result == 0 && inode != nullptr) {
    set_inode_of(status, std::atol(inode));
    note("inode replaced\n");
  }
  return late(result);
}

template <typename Status>
int stat_late(const char *name, const char *path, Status *status) {
  if (is_set("SHIFTTOOLS_FAIL_STAT", path)) {
    note("stat failed\n");
    errno = ENOENT;
    return -1;
  }
  using call = int (*)(const char *, Status *);
  const call real = next<call>(name);
  return late(real(path, status));
}

// open and open64 alike (a 32-bit build with 64-bit offsets calls open64).
int open_late(const char *name, const char *path, int flags, mode_t mode) {
  if (is_set("SHIFTTOOLS_FAIL_OPEN", path)) {
    note("open failed\n");
    errno = EMFILE;
    return -1;
  }
  using call = int (*)(const char *, int, ...);
  const call real = next<call>(name);
  return late(real(path, flags, mode));
}

// A read of standard input fails with EIO when asked: every one, or the
// second alone. What a failed read leaves in the buffer is unspecified: the
// second leaves '[', which would go on a key begun with ESC, were it taken
// for a byte read.
bool read_fails(int fd, void *bytes, size_t size) {
  if (fd != STDIN_FILENO || std::getenv("SHIFTTOOLS_FAIL_READ") == nullptr)
    return false;
  static int reads = 0;
  if (is_set("SHIFTTOOLS_FAIL_READ", "second")) {
    if (++reads != 2)
      return false;
    std::memset(bytes, '[', size);
  }
  note("read failed\n");
  errno = EIO;
  return true;
}

template <typename Length>
int truncate_or_fail(const char *name, int fd, Length length) {
  if (std::getenv("SHIFTTOOLS_FAIL_FTRUNCATE") != nullptr) {
    note("ftruncate failed\n");
    errno = EIO;
    return -1;
  }
  using call = int (*)(int, Length);
  const call real = next<call>(name);
  return real(fd, length);
}

// fcntl and its kin alike (a 32-bit build with 64-bit offsets, and every
// build from glibc 2.28 on, calls fcntl64; one with 64-bit times too,
// __fcntl_time64): a record lock fails when asked.
// The third argument is taken as a pointer, as the C library's own fcntl
// takes it. A build with 64-bit offsets names its locks F_SETLK64.
bool takes_a_lock(int command) {
  return command == F_SETLK || command == F_SETLKW || command == F_SETLK64 ||
         command == F_SETLKW64;
}

int fcntl_or_fail(const char *name, int fd, int command, void *argument) {
  const char *failing = std::getenv("SHIFTTOOLS_FAIL_LOCK");
  if (failing != nullptr && takes_a_lock(command)) {
    note("lock failed\n");
    errno = std::strcmp(failing, "EINVAL") == 0 ? EINVAL : ENOLCK;
    return -1;
  }
  using call = int (*)(int, int, ...);
  const call real = next<call>(name);
  return real(fd, command, argument);
}

} // namespace

void set_inode_time64(void *status, long number);

extern "C" {

int fstat(int fd, struct stat *status) {
  return identify("fstat", fd, status, set_inode);
}

int fstat64(int fd, struct stat64 *status) {
  return identify("fstat64", fd, status, set_inode);
}

// What a 32-bit build with 64-bit times calls for fstat and stat. Nothing
// calls them elsewhere. Their struct stat, of 64-bit times and offsets, is
// not the one of this file: fault_injection_time64.cpp sets its inode.
int __fstat64_time64(int fd, void *status) {
  return identify("__fstat64_time64", fd, status, set_inode_time64);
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

// What a fortified build calls for an open whose flags need no mode (the
// compiler's choice, which differs from one compiler or version to the
// next), and for a read into a buffer of a size it knows.
// Each checks its flags, then opens as open and open64 do.
int __open_2(const char *path, int flags) {
  return open_late("open", path, flags, 0);
}

int __open64_2(const char *path, int flags) {
  return open_late("open64", path, flags, 0);
}

ssize_t __read_chk(int fd, void *bytes, size_t size, size_t buffer_size) {
  if (read_fails(fd, bytes, size))
    return -1;
  using call = ssize_t (*)(int, void *, size_t, size_t);
  static const call real = next<call>("__read_chk");
  return real(fd, bytes, size, buffer_size);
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

int ftruncate(int fd, off_t length) {
  return truncate_or_fail("ftruncate", fd, length);
}

int ftruncate64(int fd, off64_t length) {
  return truncate_or_fail("ftruncate64", fd, length);
}

ssize_t read(int fd, void *bytes, size_t size) {
  if (read_fails(fd, bytes, size))
    return -1;
  using call = ssize_t (*)(int, void *, size_t);
  static const call real = next<call>("read");
  return real(fd, bytes, size);
}

FILE *fdopen(int fd, const char *mode) {
  const int flags = fcntl(fd, F_GETFL);
  const char *failing = std::getenv("SHIFTTOOLS_FAIL_FDOPEN");
  const bool for_reading =
      failing != nullptr && std::strcmp(failing, "read") == 0;
  if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) {
    delay_as_set("SHIFTTOOLS_DELAY_FDOPEN_MS", "fdopen delayed\n");
    if (failing != nullptr && !for_reading) {
      note("fdopen failed\n");
      errno = ENOMEM;
      return nullptr;
    }
  } else if (flags >= 0 && for_reading) {
    note("fdopen failed\n");
    errno = ENOMEM;
    return nullptr;
  }
  using call = FILE *(*)(int, const char *);
  static const call real = next<call>("fdopen");
  return real(fd, mode);
}

int tcflush(int fd, int queue) {
  delay_as_set("SHIFTTOOLS_DELAY_TCFLUSH_MS", "tcflush delayed\n");
  using call = int (*)(int, int);
  static const call real = next<call>("tcflush");
  return real(fd, queue);
}

int tcgetattr(int fd, struct termios *settings) {
  if (std::getenv("SHIFTTOOLS_FAIL_TCGETATTR") != nullptr) {
    note("tcgetattr failed\n");
    errno = EIO;
    return -1;
  }
  if (std::getenv("SHIFTTOOLS_NOTE_TCGETATTR") != nullptr)
    note("tcgetattr\n");
  using call = int (*)(int, struct termios *);
  static const call real = next<call>("tcgetattr");
  return real(fd, settings);
}

int tcsetattr(int fd, int actions, const struct termios *settings) {
  static int calls = 0;
  ++calls;
  const bool interrupted =
      is_set("SHIFTTOOLS_FAIL_TCSETATTR", "EINTR") && calls == 1;
  if (interrupted || is_set("SHIFTTOOLS_FAIL_TCSETATTR", "EIO")) {
    note("tcsetattr failed\n");
    errno = interrupted ? EINTR : EIO;
    return -1;
  }
  using call = int (*)(int, int, const struct termios *);
  static const call real = next<call>("tcsetattr");
  const int result = real(fd, actions, settings);
  delay_as_set("SHIFTTOOLS_DELAY_TCSETATTR_MS", "tcsetattr delayed\n");
  return result;
}

char *ttyname(int fd) {
  if (std::getenv("SHIFTTOOLS_FAIL_TTYNAME") != nullptr) {
    note("ttyname failed\n");
    errno = ENOTTY;
    return nullptr;
  }
  using call = char *(*)(int);
  static const call real = next<call>("ttyname");
  return real(fd);
}

int fcntl(int fd, int command, ...) {
  va_list rest;
  va_start(rest, command);
  void *const argument = va_arg(rest, void *);
  va_end(rest);
  return fcntl_or_fail("fcntl", fd, command, argument);
}

int fcntl64(int fd, int command, ...) {
  va_list rest;
  va_start(rest, command);
  void *const argument = va_arg(rest, void *);
  va_end(rest);
  return fcntl_or_fail("fcntl64", fd, command, argument);
}

// What a 32-bit build with 64-bit times calls for fcntl.
int __fcntl_time64(int fd, int command, ...) {
  va_list rest;
  va_start(rest, command);
  void *const argument = va_arg(rest, void *);
  va_end(rest);
  return fcntl_or_fail("__fcntl_time64", fd, command, argument);
}

void exit(int status) {
  delay_as_set("SHIFTTOOLS_DELAY_EXIT_MS", "exit delayed\n");
  using call = void (*)(int);
  const call real = next<call>("exit");
  real(status);
  std::abort(); // the real exit does not return
}

} // extern "C"
