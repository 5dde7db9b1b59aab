#include "platform.h"

#if defined(_WIN32)
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#elif defined(_POSIX_VERSION)
#include <cerrno>
#include <sys/stat.h>
#include <termios.h>
#else
#include <cstring>
#endif

#if defined(_WIN32)

// fopen refuses a directory on Windows.
bool is_directory(std::FILE * /*stream*/) { return false; }

// Windows has no inode numbers in stat; the volume and the file index of an
// open handle tell two names of one file apart.
bool is_same_file(std::FILE *input, const char * /*input_path*/,
                  const char *output_path) {
  BY_HANDLE_FILE_INFORMATION input_info;
  const auto input_handle =
      reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(input)));
  if (GetFileType(input_handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(input_handle, &input_info))
    return false;
  const HANDLE output_handle = CreateFileA(
      output_path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (output_handle == INVALID_HANDLE_VALUE)
    return false;
  BY_HANDLE_FILE_INFORMATION output_info;
  const bool same =
      GetFileInformationByHandle(output_handle, &output_info) &&
      output_info.dwVolumeSerialNumber == input_info.dwVolumeSerialNumber &&
      output_info.nFileIndexHigh == input_info.nFileIndexHigh &&
      output_info.nFileIndexLow == input_info.nFileIndexLow;
  CloseHandle(output_handle);
  return same;
}

// The message is the same bytes as elsewhere: standard output in binary mode
// keeps its line feeds from turning into CR LF. The program's code page is
// UTF-8 (see utf8.manifest), so a console shows the path as typed only while
// its own output code page is UTF-8 too; it gets its own back afterwards.
void show_and_wait(const char *format, const char *path) {
  (void)_setmode(_fileno(stdout), _O_BINARY);
  const bool console = _isatty(_fileno(stdout)) != 0;
  const UINT saved_code_page = GetConsoleOutputCP();
  if (console)
    (void)SetConsoleOutputCP(CP_UTF8);
  (void)std::printf(format, path);
  (void)std::fflush(stdout);
  if (_isatty(_fileno(stdin)) != 0)
    (void)_getch();
  else
    (void)std::getchar();
  if (console)
    (void)SetConsoleOutputCP(saved_code_page);
}

#elif defined(_POSIX_VERSION)

bool is_directory(std::FILE *stream) {
  struct stat status;
  return fstat(fileno(stream), &status) == 0 && S_ISDIR(status.st_mode);
}

// Only regular files count: a FIFO, a terminal or /dev/stdout may stand for
// both ends and still work.
bool is_same_file(std::FILE *input, const char * /*input_path*/,
                  const char *output_path) {
  struct stat input_status;
  struct stat output_status;
  return fstat(fileno(input), &input_status) == 0 &&
         S_ISREG(input_status.st_mode) &&
         stat(output_path, &output_status) == 0 &&
         output_status.st_dev == input_status.st_dev &&
         output_status.st_ino == input_status.st_ino;
}

// One key ends the wait: no Enter, no echo, and Ctrl-C is a key like any
// other rather than a signal. The terminal gets its settings back.
static void wait_for_key() {
  const int terminal = fileno(stdin);
  struct termios saved;
  if (isatty(terminal) != 0 && tcgetattr(terminal, &saved) == 0) {
    struct termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(terminal, TCSANOW, &raw) == 0) {
      unsigned char key = 0;
      while (read(terminal, &key, 1) < 0 && errno == EINTR) {
      }
      (void)tcsetattr(terminal, TCSANOW, &saved);
      return;
    }
  }
  (void)std::getchar();
}

#else

bool is_directory(std::FILE * /*stream*/) { return false; }

// Without file identities, only the same spelling is known to be the same.
bool is_same_file(std::FILE * /*input*/, const char *input_path,
                  const char *output_path) {
  return std::strcmp(input_path, output_path) == 0;
}

static void wait_for_key() { (void)std::getchar(); }

#endif

#if !defined(_WIN32)
void show_and_wait(const char *format, const char *path) {
  (void)std::printf(format, path);
  (void)std::fflush(stdout);
  wait_for_key();
}
#endif
