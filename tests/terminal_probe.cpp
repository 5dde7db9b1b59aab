// Run under a launcher or an emulator with /dev/tty as its standard input,
// tells whether a program there learns the terminal behind that node, as
// the tools learn it (Linux's TIOCGDEV): it says "device" or "none". An
// emulator need not pass the call on (qemu-user does not), and the tools
// then take no turns through /dev/tty. Built for the tools' own machine,
// without the C++ library.
#include <sys/ioctl.h>
#include <unistd.h>

int main() {
  bool known = false;
#if defined(TIOCGDEV)
  unsigned int device = 0;
  known = ioctl(STDIN_FILENO, TIOCGDEV, &device) == 0;
#endif
  const char *const answer = known ? "device\n" : "none\n";
  const ssize_t size = known ? 7 : 5;
  return write(STDOUT_FILENO, answer, static_cast<size_t>(size)) == size ? 0
                                                                         : 1;
}
