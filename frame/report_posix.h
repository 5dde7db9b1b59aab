// The report of the wait, kept and written: into its stream, and on the
// waiting terminal.
#ifndef FRAME_REPORT_POSIX_H
#define FRAME_REPORT_POSIX_H

#include <cstddef>

// The report, format with path in place of its one %s: in its three pieces
// (the format before the %s, the path, the rest), and, when it fits 4 KiB,
// whole, behind the line feed that a showing again puts before it.
constexpr std::size_t whole_report_room = 4096;

struct kept_report {
  const char *pieces[3];
  std::size_t sizes[3];
  char line_feed_and_whole[1 + whole_report_room];
  bool whole; // the report fits
};

void keep_report(kept_report &report, const char *format, const char *path);

// How far one writing of the report has come: a stop may cut it short, and
// the next try goes on from there.
struct report_progress {
  bool after_line_feed; // shown again, below what the shell printed
  std::size_t written;
};

enum class written_as : unsigned char { whole, stopped, failed };

// Writes what is left of the report to the descriptor: in one write(2) when
// it fits (so that the reports of runs side by side never mix on a
// terminal), else piece by piece. Stopped when a write is cut short by a
// stop that came, failed when a write fails. A write that fails because its
// reader has gone (EPIPE), or at a file-size limit (EFBIG), raises SIGPIPE
// or SIGXFSZ, which the caller holds: that one is dropped, so that the
// report is lost and the tool still ends with its status.
written_as write_report(int descriptor, const kept_report &report,
                        report_progress &progress);

#endif
