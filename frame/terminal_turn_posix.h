// The turn at the terminal: runs side by side on one terminal take it in
// turns, so that each waits for a key of its own.
#ifndef FRAME_TERMINAL_TURN_POSIX_H
#define FRAME_TERMINAL_TURN_POSIX_H

// The descriptor of the terminal's own device node that the turn is locked
// on, or -1: no turns.
void choose_turn_terminal(int descriptor);

// Takes the turn; false while another run holds it. Without a node to lock,
// or where the system takes no lock on it, there are no turns: true.
bool take_turn();

// Safe in a signal handler.
void give_turn_up();

#endif
