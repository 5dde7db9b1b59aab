// The turn at the terminal: runs side by side on one terminal take it in
// turns, so that each waits for a key of its own.
#ifndef FRAME_TERMINAL_TURN_POSIX_H
#define FRAME_TERMINAL_TURN_POSIX_H

// The descriptor that the turn is locked on, -1 for no turns.
void choose_turn_terminal(int descriptor);

// False when another run holds the turn. Without a descriptor to lock, or
// where the system takes no lock on it, there are no turns: true.
bool take_turn();

// Whether the last try found the turn taken by another run; forgotten when
// the run cannot take the terminal at all.
bool turn_elsewhere();
void forget_turn_elsewhere();

// Safe in a signal handler.
void give_turn_up();

// Waits until the run that holds the turn gives it up, and keeps the lock
// then; a signal may end the wait early.
void wait_for_turn();

#endif
