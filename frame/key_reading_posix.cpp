// Reading the key that ends the wait. A key that sends several bytes (an
// arrow, F1, a character outside ASCII) is taken whole, by what its bytes
// are, and nothing after it, so that nothing of it is left for the shell. A
// terminal that is not the tool's to set stays in line mode, where a line or
// a Ctrl-D ends the wait. Any other standard input gives one byte, so that
// whatever follows it stays for the next reader of a pipe.
#include "key_reading_posix.h"

#include "key.h"
#include "platform.h"
#include "terminal_settings_posix.h"
#include "terminal_turn_posix.h"
#include "wait_signals_posix.h"

#if !defined(POSIX_PLATFORM)
#error "this file is the POSIX code"
#endif

#include <cerrno>
#include <csignal>
#include <cstddef>

#include <sys/select.h>
#include <unistd.h>

// Waits until standard input has something to read (or is at its end), at
// most timeout_ms, or without end when it is negative; false when it cannot.
// select, not poll: some systems' poll does not take terminals.
static bool wait_readable(int timeout_ms) {
  for (;;) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(STDIN_FILENO, &ready);
    timeval timeout = {static_cast<time_t>(timeout_ms / 1000),
                       static_cast<suseconds_t>(timeout_ms % 1000 * 1000)};
    const int result = select(STDIN_FILENO + 1, &ready, nullptr, nullptr,
                              timeout_ms < 0 ? nullptr : &timeout);
    if (result >= 0)
      return result > 0;
    if (errno != EINTR)
      return false;
  }
}

// Whether a read that failed is to be tried again: it was interrupted by a
// signal, or standard input was left non-blocking by another program and
// now has something to read.
static bool worth_reading_again() {
  if (errno == EAGAIN || errno == EWOULDBLOCK)
    return wait_readable(-1);
  return errno == EINTR;
}

// Reads what there is, at most size bytes; 0 at the end, -1 on failure.
static ssize_t read_some(unsigned char *bytes, std::size_t size) {
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, bytes, size);
    if (got >= 0 || !worth_reading_again())
      return got;
  }
}

// The most that a terminal in line mode gives one read: one line (Linux
// holds 4095 bytes of it and its end).
constexpr std::size_t line_size = 4096;

// Each further byte of a key is waited for this long at most: longer than
// the gap between the bytes of a key on a slow link or a busy machine, short
// enough for a person. A lone ESC ends the wait after it, and so does a
// byte of another encoding that reads as the lead of a UTF-8 character.
constexpr int key_byte_wait_ms = 500;

// The longest key taken whole; a longer control sequence ends there.
constexpr std::size_t longest_key = 32;

// With the handled signals held, the terminal is taken once the turn came,
// and take_turn finds the lock this run's; a handler that gave it up
// meanwhile (a stop), or a signal that ended the wait early, makes that a
// new try.
static void wait_and_take_turn() {
  wait_for_turn();
  sigset_t previous_mask;
  hold_wait_signals(previous_mask);
  take_terminal();
  (void)sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

// Each try of the first read reads in the mode in place when it begins: a
// stop and a continue may change it.
void wait_for_terminal_key() {
  unsigned char key[line_size];
  ssize_t got = -1;
  for (;;) {
    // While another run has the terminal, its keys are not this run's.
    if (turn_elsewhere()) {
      wait_and_take_turn();
      continue;
    }
    got = read(STDIN_FILENO, key,
               holding_terminal() ? std::size_t{1} : sizeof key);
    if (got >= 0 || !worth_reading_again())
      break;
  }
  if (got <= 0 || !holding_terminal())
    return;
  std::size_t size = static_cast<std::size_t>(got);
  while (!is_whole_key(key, size) && size < longest_key &&
         wait_readable(key_byte_wait_ms) && read_some(key + size, 1) > 0)
    ++size;
}

void wait_for_byte() {
  unsigned char byte = 0;
  (void)read_some(&byte, 1);
}
