// The report and the wait for a key, and text printed without a wait.
#ifndef FRAME_WAIT_H
#define FRAME_WAIT_H

#include <cstddef>
#include <cstdio>

// Takes the terminal (or the console) for the wait first, so that a key
// typed as soon as the report shows counts; then writes format with path in
// place of its %s to report (nothing when it is null), and to the terminal
// that the key is to come from as well unless report is that terminal; then
// waits for one key on a terminal, without Enter and without echo, or takes
// one byte of any other standard input, returning at once at its end. A
// report that cannot be written is lost from its stream without ending the
// tool. Runs side by side on one terminal take it in turns: one waiting for
// the terminal reads nothing until the one holding it is done. The interrupt
// and the stop keys of a terminal, and Ctrl-C and Ctrl-Break on a console,
// keep their meaning: they end (or stop) the tool, with the terminal given
// back; brought back to the foreground, the tool shows its report again.
void show_and_wait(std::FILE *report, const char *format, const char *path);

// Writes the bytes to the stream as reports are written (on a console, as
// its own text), flushed, with no wait; false when that fails.
bool print_bytes(std::FILE *stream, const char *bytes, std::size_t size);

#endif
