// The report of the wait, and the bytes of --help and --version, written
// with write(2) through partial writes.
#include "report_posix.h"

#include "platform.h"
#include "wait.h"
#include "wait_signals_posix.h"

#if !defined(POSIX_PLATFORM)
#error "this file is the POSIX code"
#endif

#include <cerrno>
#include <csignal>
#include <cstring>

#include <unistd.h>

// The formats hold no conversion but their one %s.
void keep_report(kept_report &report, const char *format, const char *path) {
  // The pieces point into format and path without copying them, so both must outlive a report too
  // long to be kept whole. For "Open %s\n" the sizes are 5, the path's length and 1; without a %s,
  // format alone is the report.
  const char *hole = std::strstr(format, "%s");
  report.pieces[0] = format;
  report.sizes[0] = hole != nullptr ? static_cast<std::size_t>(hole - format)
                                    : std::strlen(format);
  report.pieces[1] = hole != nullptr ? path : "";
  report.pieces[2] = hole != nullptr ? hole + 2 : "";
  report.sizes[1] = std::strlen(report.pieces[1]);
  report.sizes[2] = std::strlen(report.pieces[2]);
  const std::size_t size = report.sizes[0] + report.sizes[1] + report.sizes[2];
  report.whole = size <= whole_report_room;
  report.line_feed_and_whole[0] = '\n';
  if (!report.whole)
    return;
  // Index 0 holds the line feed, so the copy starts at 1 and even a report of exactly 4096 bytes
  // fits.
  std::size_t at = 1;
  for (int piece = 0; piece < 3; ++piece) {
    std::memcpy(report.line_feed_and_whole + at, report.pieces[piece],
                report.sizes[piece]);
    at += report.sizes[piece];
  }
}

static void drop_signal_raised_by(int failure) {
  const int raised =
      failure == EPIPE ? SIGPIPE : (failure == EFBIG ? SIGXFSZ : 0);
  sigset_t pending;
  // With SIGPIPE ignored, EPIPE leaves nothing pending, and sigwait below would block: only a
  // signal seen pending is taken.
  if (raised == 0 || sigpending(&pending) != 0 ||
      sigismember(&pending, raised) != 1)
    return;
  sigset_t just_this;
  (void)sigemptyset(&just_this);
  (void)sigaddset(&just_this, raised);
  int taken = 0;
  (void)sigwait(&just_this, &taken);
}

// Writes the bytes from the progress on; they begin at offset start of
// what the progress counts.
static written_as write_part(int descriptor, const char *bytes,
                             std::size_t size, std::size_t start,
                             report_progress &progress) {
  // With start 1, size 10 and 4 bytes written, from is 3 and 7 bytes are left.
  while (progress.written < start + size) {
    const std::size_t from = progress.written - start;
    const ssize_t wrote = write(descriptor, bytes + from, size - from);
    if (wrote > 0) {
      progress.written += static_cast<std::size_t>(wrote);
    } else if (wrote < 0 && errno == EINTR) {
      // An interruption without a stop goes round again from the same byte.
      if (stop_that_came() != 0)
        return written_as::stopped;
    } else {
      drop_signal_raised_by(errno);
      return written_as::failed;
    }
  }
  return written_as::whole;
}

written_as write_report(int descriptor, const kept_report &report,
                        report_progress &progress) {
  if (descriptor < 0)
    return written_as::failed;
  const std::size_t line_feed = progress.after_line_feed ? 1 : 0;
  if (report.whole) {
    const std::size_t size =
        line_feed + report.sizes[0] + report.sizes[1] + report.sizes[2];
    // One step back from index 1 takes in the line feed when it is wanted.
    return write_part(descriptor, report.line_feed_and_whole + 1 - line_feed,
                      size, 0, progress);
  }
  written_as outcome = written_as::whole;
  std::size_t start = 0;
  if (line_feed != 0) {
    // On a later try the line feed is already counted in written, so this writes nothing and
    // returns whole.
    outcome = write_part(descriptor, "\n", 1, 0, progress);
    start = 1;
  }
  for (int piece = 0; piece < 3 && outcome == written_as::whole; ++piece) {
    // With sizes 10, 5000 and 3, no line feed and 1200 bytes written, the first piece is passed
    // over and the second goes on from its byte 1190.
    if (progress.written < start + report.sizes[piece])
      outcome = write_part(descriptor, report.pieces[piece],
                           report.sizes[piece], start, progress);
    start += report.sizes[piece];
  }
  return outcome;
}

bool print_bytes(std::FILE *stream, const char *bytes, std::size_t size) {
  // fwrite may only fill the buffer; the flush brings a failing write to light here.
  return std::fwrite(bytes, 1, size, stream) == size &&
         std::fflush(stream) == 0;
}
