// The terminal that the key is read from, known by its device: where the
// report shows on it during the wait, and whether the runs' turn at it can
// be locked there.
#ifndef FRAME_TERMINAL_DEVICE_POSIX_H
#define FRAME_TERMINAL_DEVICE_POSIX_H

// A descriptor of the waiting terminal, open for writing, or -1.
struct terminal_display {
  int descriptor;
  bool opened;   // by the wait, which closes it after
  bool own_node; // the node of the terminal device itself: the turn's
};

// Standard input when it is open for writing, or else the terminal opened
// by its name; and when standard input is a node that stands for whichever
// terminal a process has (/dev/tty), the node of the terminal behind it.
terminal_display open_terminal_display();

// Closing the terminal's own descriptor gives up any lock on it as well.
void close_terminal_display(terminal_display &display);

// Whether the descriptor is the terminal that the key is read from.
bool is_the_waiting_terminal(int descriptor);

#endif
