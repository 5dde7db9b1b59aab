// The terminal's settings during the wait: its one-key mode taken, and the
// settings that the tool found given back.
#ifndef FRAME_TERMINAL_SETTINGS_POSIX_H
#define FRAME_TERMINAL_SETTINGS_POSIX_H

// Takes the terminal for the wait, with the turn, when its job is the
// terminal's foreground job and no other run holds it; reads its settings
// anew unless the tool's own are still in place. Called with the handled
// signals held, or from their handler.
void take_terminal();

// Gives back the settings that the tool found, in the foreground, and the
// turn. Safe in a signal handler.
void give_terminal_back();

// Whether the tool has the terminal in its one-key mode.
bool holding_terminal();

#endif
