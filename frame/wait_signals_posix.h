// The signals during the wait on a terminal: which are caught, what their
// handlers do, and what the wait's loop lets in at each of its steps.
#ifndef FRAME_WAIT_SIGNALS_POSIX_H
#define FRAME_WAIT_SIGNALS_POSIX_H

#include <csignal>

// Catches every signal whose default ends or stops the tool, and the
// continue, and leaves them all held: the loop then lets them in by phase.
void catch_wait_signals();

// Puts back the actions that the signals had and the mask that the tool
// had, once the terminal has been given back: a signal held meanwhile, or a
// stop that came and was not acted on, then meets the actions found.
void release_wait_signals();

// What the wait lets in, step by step. Every signal comes in while the wait
// waits (in pselect, or in a read after it). Between the waits, the stops
// and the continue are held, so that the loop acts on each in its turn and
// none falls between a look and the wait; a signal that ends the tool comes
// in at once, but while the terminal or the turn changes hands. While the
// report is written, a stop for output to the terminal (SIGTTOU, under
// `stty tostop`) comes in, and the SIGPIPE and SIGXFSZ of the report's own
// failed write are held.
enum class signal_phase : unsigned char { waiting, running, writing, changing };
void enter_phase(signal_phase phase);
const sigset_t &mask_of(signal_phase phase);

// The stop signal (SIGTSTP, SIGTTIN or SIGTTOU) that came and has not been
// acted on, or 0.
int stop_that_came();

// Whether a continue has come since the last look; the look forgets it.
bool take_continue();

// Whether the signal is caught: not ignored when the tool started.
bool is_caught(int signal_number);

// Stops the tool by the signal, as its default action does, and returns
// once it is continued (or at once, when the kernel drops the stop of an
// orphaned job): true, with the continue noted. A continue that came before
// cancels the stop: false.
bool stop_by(int signal_number);

#endif
