// The terminal that the key is read from: where the report shows on it
// during the wait, and where the runs' turn at it is locked.
#ifndef FRAME_TERMINAL_DEVICE_POSIX_H
#define FRAME_TERMINAL_DEVICE_POSIX_H

#include <cstdio>

// A descriptor of the waiting terminal, open for writing, or -1: standard
// input when it is open for writing, or the terminal opened by its name.
struct terminal_display {
  int descriptor;
  bool opened; // by the wait, which closes it after
};

terminal_display open_terminal_display();

// Closing the terminal's own descriptor gives up any lock on it as well.
void close_terminal_display(terminal_display &display);

// Whether the report's stream is the terminal that the key is read from.
bool is_the_waiting_terminal(std::FILE *report);

#endif
