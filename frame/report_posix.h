// The report of the wait, kept and written: into its stream, and on the
// waiting terminal.
#ifndef FRAME_REPORT_POSIX_H
#define FRAME_REPORT_POSIX_H

#include <cstdio>

// Keeps the report, format with path in place of its one %s, so that it can
// be written again from a signal handler, with write(2) alone.
void keep_report(const char *format, const char *path);

// Writes the report to its stream; false when that fails. A write that
// fails because its reader has gone (EPIPE), or at a file-size limit
// (EFBIG), raises SIGPIPE or SIGXFSZ, which the caller holds: that one is
// dropped, so that the report is lost and the tool still ends with its
// status.
bool write_report_to_stream(std::FILE *report, const char *format,
                            const char *path);

// The kept report, on the terminal's descriptor alone (none when it is -1),
// after a line feed when asked. Safe in a signal handler.
void show_report_on(int terminal, bool after_line_feed);

#endif
