// The turn at the terminal: a write lock on the whole terminal device,
// held exactly while a run has put its one-key settings in. The lock is the
// process's: the kernel gives it up when the process ends, however it ends,
// and fcntl may take and give it up in a signal handler.
#include "terminal_turn_posix.h"

#include "platform.h"

#if !defined(POSIX_PLATFORM)
#error "this file is the POSIX code"
#endif

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

static int turn_terminal = -1;
static volatile std::sig_atomic_t taken_elsewhere = 0;

void choose_turn_terminal(int descriptor) {
  turn_terminal = descriptor;
  taken_elsewhere = 0;
}

static bool set_turn_lock(short type, int command) {
  struct flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return fcntl(turn_terminal, command, &lock) == 0;
}

bool take_turn() {
  if (turn_terminal < 0 || set_turn_lock(F_WRLCK, F_SETLK)) {
    taken_elsewhere = 0;
    return true;
  }
  const bool elsewhere = errno == EAGAIN || errno == EACCES;
  taken_elsewhere = elsewhere ? 1 : 0;
  return !elsewhere;
}

bool turn_elsewhere() { return taken_elsewhere != 0; }

void forget_turn_elsewhere() { taken_elsewhere = 0; }

void give_turn_up() {
  if (turn_terminal >= 0)
    (void)set_turn_lock(F_UNLCK, F_SETLK);
}

// Runs that let the lock go again at once would hand it back and forth for
// ever: the lock that the wait got is kept.
void wait_for_turn() {
  if (!set_turn_lock(F_WRLCK, F_SETLKW) && errno != EINTR)
    taken_elsewhere = 0; // no lock can be waited for: no turns
}
