// Reading the key that ends the wait. A key that sends several bytes (an
// arrow, F1, a character outside ASCII) is taken whole, by what its bytes
// are, and nothing after it, so that nothing of it is left for the shell. A
// terminal that is not the tool's to set stays in line mode, where a line or
// a Ctrl-D ends the wait. Any other standard input gives one byte, so that
// whatever follows it stays for the next reader of a pipe.
//
// The wait is pselect with the signals let in there alone, so that none
// falls between the loop's look at what came and the wait.
#include "key_reading_posix.h"

#include "key.h"
#include "platform.h"
#include "wait_signals_posix.h"

#if !defined(POSIX_PLATFORM)
#error "this file is the POSIX code"
#endif

#include <cerrno>
#include <csignal>

#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

// Each further byte of a key is waited for this long at most: longer than
// the gap between the bytes of a key on a slow link or a busy machine, short
// enough for a person. A lone ESC ends the wait after it, and so does a
// byte of another encoding that reads as the lead of a UTF-8 character.
constexpr long key_byte_wait_ms = 500;

// The longest key taken whole; a longer control sequence ends there.
constexpr std::size_t longest_key = 32;

enum class input : unsigned char { ready, timed_out, interrupted, failed };

static timespec from_milliseconds(long milliseconds) {
  return {static_cast<time_t>(milliseconds / 1000),
          static_cast<long>(milliseconds % 1000 * 1000000)};
}

static timespec now() {
  timespec time{};
  (void)clock_gettime(CLOCK_MONOTONIC, &time);
  return time;
}

// What is left until the moment, none once it has passed.
static timespec until(const timespec &moment) {
  const timespec time = now();
  long seconds = static_cast<long>(moment.tv_sec - time.tv_sec);
  long nanoseconds = moment.tv_nsec - time.tv_nsec;
  if (nanoseconds < 0) {
    --seconds;
    nanoseconds += 1000000000L;
  }
  if (seconds < 0)
    return {0, 0};
  return {static_cast<time_t>(seconds), nanoseconds};
}

static timespec after(long milliseconds) {
  timespec moment = now();
  const timespec wait = from_milliseconds(milliseconds);
  moment.tv_sec += wait.tv_sec;
  moment.tv_nsec += wait.tv_nsec;
  if (moment.tv_nsec >= 1000000000L) {
    ++moment.tv_sec;
    moment.tv_nsec -= 1000000000L;
  }
  return moment;
}

// Waits until standard input has something to read (or is at its end), at
// most timeout (none: without end), with every signal let in. select, not
// poll: some systems' poll does not take terminals.
static input wait_for_input(const timespec *timeout) {
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(STDIN_FILENO, &ready);
  const int result = pselect(STDIN_FILENO + 1, &ready, nullptr, nullptr,
                             timeout, &mask_of(signal_phase::waiting));
  if (result > 0)
    return input::ready;
  if (result == 0)
    return input::timed_out;
  return errno == EINTR ? input::interrupted : input::failed;
}

void pause_with_signals_let_in(int milliseconds) {
  const timespec wait = from_milliseconds(milliseconds);
  (void)pselect(0, nullptr, nullptr, nullptr, &wait,
                &mask_of(signal_phase::waiting));
}

// A read with every signal let in, so that a read that waits after all (in
// line mode, or for a job in the background, which SIGTTIN stops) can be
// cut short by one.
static ssize_t read_with_signals_let_in(unsigned char *bytes,
                                        std::size_t size) {
  sigset_t between;
  (void)sigprocmask(SIG_SETMASK, &mask_of(signal_phase::waiting), &between);
  const ssize_t got = read(STDIN_FILENO, bytes, size);
  const int read_errno = errno;
  (void)sigprocmask(SIG_SETMASK, &between, nullptr);
  errno = read_errno;
  return got;
}

// In one-key mode, whether a byte waits to be read: another reader of the
// terminal (a pager) may have taken the one that ended the wait. A terminal
// that cannot tell (it hung up) is read, to meet its end.
static bool nothing_to_read() {
  int waiting = 0;
  return ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0;
}

key_step read_key_step(key_being_read &key, bool one_key) {
  const bool key_begun = key.size > 0;
  const timespec left = until(key.next_byte_by);
  switch (wait_for_input(key_begun ? &left : nullptr)) {
  case input::interrupted:
    return key_step::go_on;
  case input::timed_out:
  case input::failed:
    return key_step::ended;
  case input::ready:
    break;
  }
  if (one_key && nothing_to_read())
    return key_step::go_on;
  const std::size_t room = one_key ? 1 : line_size - key.size;
  const ssize_t got = read_with_signals_let_in(key.bytes + key.size, room);
  if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
    return key_step::go_on;
  if (got <= 0 || !one_key)
    return key_step::ended;
  key.size += static_cast<std::size_t>(got);
  if (is_whole_key(key.bytes, key.size) || key.size >= longest_key)
    return key_step::ended;
  key.next_byte_by = after(key_byte_wait_ms);
  return key_step::go_on;
}

// Reads what there is, at most size bytes; 0 at the end, -1 on failure. A
// standard input left non-blocking by another program is waited on.
static ssize_t read_some(unsigned char *bytes, std::size_t size) {
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, bytes, size);
    if (got >= 0)
      return got;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      fd_set ready;
      FD_ZERO(&ready);
      FD_SET(STDIN_FILENO, &ready);
      if (select(STDIN_FILENO + 1, &ready, nullptr, nullptr, nullptr) < 0 &&
          errno != EINTR)
        return -1;
    } else if (errno != EINTR) {
      return -1;
    }
  }
}

void wait_for_byte() {
  unsigned char byte = 0;
  (void)read_some(&byte, 1);
}
