// Reading the key that ends the wait, or the byte of a standard input that
// is no terminal.
#ifndef FRAME_KEY_READING_POSIX_H
#define FRAME_KEY_READING_POSIX_H

// One key of the terminal, taken whole; in line mode one line, or a Ctrl-D.
void wait_for_terminal_key();

// One byte of any other standard input, or nothing at its end.
void wait_for_byte();

#endif
