// The terminal's settings during the wait: its one-key mode taken, with the
// turn, and the settings that the tool found given back.
#ifndef FRAME_TERMINAL_SETTINGS_POSIX_H
#define FRAME_TERMINAL_SETTINGS_POSIX_H

// When the terminal is taken: first, before the report shows, and anew
// after a stop or a continue, what was typed before is dropped (it was
// typed ahead, or for the shell); at the run's turn, after it waited for
// another run, every key typed since its report showed counts.
enum class taking : unsigned char { first, anew, at_turn };

// Takes the terminal for the wait, when the tool's job is the terminal's
// foreground job and the turn is this run's, or else notes that the run
// waits for its turn. Anew, the settings are read again unless the tool's
// own are still in place (the shell may have set its own meanwhile). Called
// with the caught signals held.
void take_terminal(taking how);

// Gives back the settings that the tool found, unless the tool's job is in
// the background now (the shell's settings are in place then), and gives
// up the turn. Safe in a signal handler.
void give_terminal_back();

// Whether the tool has the terminal in its one-key mode.
bool holding_terminal();

// Whether the run waits for its turn, while another run holds the terminal.
bool waiting_for_turn();

// Whether the terminal is the tool's controlling terminal, and another job
// has its foreground.
bool in_background();

#endif
