// Run under a launcher or an emulator, tells whether a signal sent to a
// program there does what it does to the tools: it reaches the program's
// own handler, which says "caught" on standard output, puts the default
// action back and sends the signal to itself, so that the program ends by
// that very signal. An emulator that keeps a signal for itself, or cannot
// end the program by it, does something else: qemu-user keeps some of the
// real-time signals, and newer ones end a program by SIGABRT for some.
// Built for the tools' own machine, without the C++ library.
#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <unistd.h>

namespace {

void caught(int number) {
  if (write(STDOUT_FILENO, " caught", 7) != 7)
    _exit(1);
  (void)signal(number, SIG_DFL);
  sigset_t just_this;
  (void)sigemptyset(&just_this);
  (void)sigaddset(&just_this, number);
  (void)sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  (void)raise(number);
  _exit(1);
}

} // namespace

int main() {
  const rlimit no_core = {0, 0};
  (void)setrlimit(RLIMIT_CORE, &no_core);
  struct sigaction catching;
  std::memset(&catching, 0, sizeof catching);
  catching.sa_handler = caught;
  for (int number = 1; number < 129; ++number)
    (void)sigaction(number, &catching, nullptr);
  if (write(STDOUT_FILENO, "ready", 5) != 5)
    return 1;
  for (;;)
    pause();
}
