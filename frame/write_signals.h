// The signals of writing, and a reader of the output that has gone.
#ifndef FRAME_WRITE_SIGNALS_H
#define FRAME_WRITE_SIGNALS_H

// From the first write of the output to its close, a file-size limit is a
// failed write, reported as a full disk is, rather than a signal that ends
// the tool without a word. A reader of a pipe that has gone is left to the
// signal that ends any filter then (SIGPIPE, where the tool found it at its
// default), for a reader that stops reading has lost nothing. Restoring
// gives the signal back the action the tool found, before any report.
void ignore_write_signals();
void restore_write_signals();

// Whether the output's write, flush or close just failed because nobody
// reads the pipe any more, where no signal has ended the tool for it: the
// Windows tools end then with the write-error status, without a report.
bool output_reader_gone();

#endif
