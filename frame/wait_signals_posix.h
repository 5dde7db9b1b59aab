// The signals during the wait on a terminal, and their handlers.
#ifndef FRAME_WAIT_SIGNALS_POSIX_H
#define FRAME_WAIT_SIGNALS_POSIX_H

#include <csignal>

// Catches every signal that ends or stops the tool, and the continue, then
// takes the terminal before any of them can arrive. A continue shows the
// report again on the display's descriptor (none when it is -1).
void catch_wait_signals(int display);

// Gives the terminal back and puts back the actions that the signals had,
// together: a signal that arrives meanwhile waits, and then meets the
// terminal as it was.
void release_wait_signals();

// Holds the caught signals, giving the mask to put back.
void hold_wait_signals(sigset_t &previous);

#endif
