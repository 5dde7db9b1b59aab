// Reading the key that ends the wait, a step at a time, or the byte of a
// standard input that is no terminal.
#ifndef FRAME_KEY_READING_POSIX_H
#define FRAME_KEY_READING_POSIX_H

#include <cstddef>

#include <time.h>

// The most that a terminal in line mode gives one read: one line (Linux
// holds 4095 bytes of it and its end).
constexpr std::size_t line_size = 4096;

// The bytes of the key read so far, and how long its next byte is waited
// for.
struct key_being_read {
  unsigned char bytes[line_size];
  std::size_t size;
  timespec next_byte_by;
};

enum class key_step : unsigned char { go_on, ended };

// Waits for what standard input gives next, with every signal let in, and
// reads it: in one-key mode a byte of the key, until its bytes say it is
// whole; in line mode one line, or a Ctrl-D. Ended too when standard input
// ends or fails. Go on after a signal, which the loop acts on first, and
// when another reader of the terminal took what there was.
key_step read_key_step(key_being_read &key, bool one_key);

// Waits this long, reading nothing, with every signal let in.
void pause_with_signals_let_in(int milliseconds);

// One byte of any other standard input, or nothing at its end.
void wait_for_byte();

#endif
