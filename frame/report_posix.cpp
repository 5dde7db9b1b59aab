// The report of the wait, and the bytes of --help and --version: written
// with write(2), through partial writes, and the report kept whole where it
// fits, so that it goes to the terminal in one call and the reports of runs
// side by side do not mix there.
#include "report_posix.h"

#include "platform.h"
#include "wait.h"

#if !defined(POSIX_PLATFORM)
#error "this file is the POSIX code"
#endif

#include <cerrno>
#include <csignal>
#include <cstring>

#include <unistd.h>

// The report in its three pieces (the format before its %s, the path, the
// rest), and, when it fits, whole.
constexpr int report_pieces = 3;
static const char *report_text[report_pieces];
static std::size_t report_size[report_pieces];
constexpr std::size_t whole_report_room = 4096;
static char whole_report[whole_report_room];
static std::size_t whole_report_size = 0;

// The formats hold no conversion but their one %s.
void keep_report(const char *format, const char *path) {
  const char *hole = std::strstr(format, "%s");
  report_text[0] = format;
  report_size[0] = hole != nullptr ? static_cast<std::size_t>(hole - format)
                                   : std::strlen(format);
  report_text[1] = hole != nullptr ? path : "";
  report_text[2] = hole != nullptr ? hole + 2 : "";
  report_size[1] = std::strlen(report_text[1]);
  report_size[2] = std::strlen(report_text[2]);
  whole_report_size = 0;
  if (report_size[0] + report_size[1] + report_size[2] > whole_report_room)
    return;
  for (int piece = 0; piece < report_pieces; ++piece) {
    std::memcpy(whole_report + whole_report_size, report_text[piece],
                report_size[piece]);
    whole_report_size += report_size[piece];
  }
}

// Writes all the bytes, through partial writes; false when a write fails.
static bool write_all(int fd, const char *bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = write(fd, bytes, size);
    if (wrote < 0 && errno != EINTR)
      return false;
    if (wrote > 0) {
      bytes += wrote;
      size -= static_cast<std::size_t>(wrote);
    }
  }
  return true;
}

void show_report_on(int terminal, bool after_line_feed) {
  if (terminal < 0 || (after_line_feed && !write_all(terminal, "\n", 1)))
    return;
  if (whole_report_size > 0) {
    (void)write_all(terminal, whole_report, whole_report_size);
    return;
  }
  for (int piece = 0; piece < report_pieces; ++piece)
    if (!write_all(terminal, report_text[piece], report_size[piece]))
      return;
}

static void drop_signal_raised_by(int failure) {
  const int raised =
      failure == EPIPE ? SIGPIPE : (failure == EFBIG ? SIGXFSZ : 0);
  sigset_t pending;
  if (raised == 0 || sigpending(&pending) != 0 ||
      sigismember(&pending, raised) != 1)
    return;
  sigset_t just_this;
  (void)sigemptyset(&just_this);
  (void)sigaddset(&just_this, raised);
  int taken = 0;
  (void)sigwait(&just_this, &taken);
}

bool write_report_to_stream(std::FILE *report, const char *format,
                            const char *path) {
  const bool printed = std::fprintf(report, format, path) >= 0;
  if (std::fflush(report) == 0 && printed)
    return true;
  drop_signal_raised_by(errno);
  return false;
}

bool print_bytes(std::FILE *stream, const char *bytes, std::size_t size) {
  return std::fwrite(bytes, 1, size, stream) == size &&
         std::fflush(stream) == 0;
}
