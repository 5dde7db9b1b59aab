// The signals of writing, and a reader of the output that has gone.
#ifndef FRAME_WRITE_SIGNALS_H
#define FRAME_WRITE_SIGNALS_H

// From the first write of the output to its close, a file-size limit is a
// failed write, reported as a full disk is, rather than a signal that ends
// the tool without a word. A reader of a pipe that has gone is left to the
// signal that ends any filter then (SIGPIPE, where the tool found it at its
// default), for a reader that stops reading has lost nothing. Restoring
// gives the signal back the action the tool found, before any report.
void treat_file_size_limit_as_write_error();
void restore_file_size_limit_signal();

// Whether the output's write, flush or close just failed because nobody
// reads the pipe any more, where no signal has ended the tool for it: the
// Windows tools end then with the write-error status, without a report. On
// POSIX the signal does it (or the failed write is reported): never.
bool reader_gone_without_a_signal();

#endif
