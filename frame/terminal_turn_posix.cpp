// The turn at the terminal: a write lock on the whole node of the terminal
// device itself, held exactly while a run has its one-key settings in. The
// lock is the process's: the kernel gives it up when the process ends,
// however it ends, and at its first close of any descriptor of that node.
// A run waits for its turn by trying again and again (wait_posix.cpp), never
// in a call that would hold the signals off.
#include "terminal_turn_posix.h"

#include "platform.h"

#if !defined(POSIX_PLATFORM)
#error "this file is the POSIX code"
#endif

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

static int turn_terminal = -1;

void choose_turn_terminal(int descriptor) { turn_terminal = descriptor; }

static bool set_turn_lock(short type) {
  struct flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return fcntl(turn_terminal, F_SETLK, &lock) == 0;
}

// A lock refused for any other reason than another holder (ENOLCK, EINVAL,
// EBADF) can never be had: no turns, rather than a try without end.
bool take_turn() {
  if (turn_terminal < 0 || set_turn_lock(F_WRLCK))
    return true;
  if (errno == EAGAIN || errno == EACCES)
    return false;
  turn_terminal = -1;
  return true;
}

void give_turn_up() {
  if (turn_terminal >= 0)
    (void)set_turn_lock(F_UNLCK);
}
