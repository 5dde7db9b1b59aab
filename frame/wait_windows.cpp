// The message and the wait for a key on Windows. On a console, one key ends
// the wait, Ctrl-C included: the console's processed input is off meanwhile,
// as ISIG is on a POSIX terminal. Ctrl-Break stays a signal, and so does a
// Ctrl-C that comes as one all the same (sent by another program, or by a
// console that makes every Ctrl-C an event, as Wine's does): each ends the
// wait and the tool with the report's status.
#include "platform.h"

#if !defined(WINDOWS_PLATFORM)
#error "this file is the Windows code"
#endif

#include <cstdlib>
#include <cstring>

#include <conio.h>
#include <io.h>
#include <windows.h>

// The format with the path in place of its one %s, in memory of its own;
// null when there is none to be had. Its size is given in bytes.
static char *fill_in(const char *format, const char *path, std::size_t &size) {
  const char *hole = std::strstr(format, "%s");
  const std::size_t before = hole != nullptr
                                 ? static_cast<std::size_t>(hole - format)
                                 : std::strlen(format);
  const char *after = hole != nullptr ? hole + 2 : "";
  const std::size_t path_size = hole != nullptr ? std::strlen(path) : 0;
  size = before + path_size + std::strlen(after);
  char *message = static_cast<char *>(std::malloc(size + 1));
  if (message == nullptr)
    return nullptr;
  // The last copy brings the terminating null.
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
  std::memcpy(message, format, before);
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
  std::memcpy(message + before, path, path_size);
  std::memcpy(message + before + path_size, after, std::strlen(after) + 1);
  return message;
}

// On a console the UTF-8 text (the program's code page, see windows.manifest)
// goes out as UTF-16, whatever the console's own code page, and whole, in
// one write: a console that decodes each write on its own would break a
// character whose bytes straddle two. To a file or a pipe it goes as its
// bytes, with line feeds, as on every platform.
static bool write_to_console(HANDLE output, const char *message, int size) {
  DWORD mode = 0;
  if (GetConsoleMode(output, &mode) == 0)
    return false;
  const int wide_size =
      MultiByteToWideChar(CP_UTF8, 0, message, size, nullptr, 0);
  if (wide_size <= 0)
    return false;
  auto *wide = static_cast<wchar_t *>(
      std::malloc(static_cast<std::size_t>(wide_size) * sizeof(wchar_t)));
  if (wide == nullptr)
    return false;
  DWORD written = 0;
  const bool shown =
      MultiByteToWideChar(CP_UTF8, 0, message, size, wide, wide_size) > 0 &&
      WriteConsoleW(output, wide, static_cast<DWORD>(wide_size), &written,
                    nullptr) != 0;
  std::free(wide);
  return shown;
}

// _get_osfhandle gives the stream's handle as an integer.
static HANDLE handle_of(std::FILE *stream) {
  return reinterpret_cast<HANDLE>( // NOLINT(performance-no-int-to-ptr)
      _get_osfhandle(_fileno(stream)));
}

// Whether a report to this stream goes where nobody sees it while the tool
// waits: into a file, into NUL (a character device that is no console), or
// nowhere. A console shows it, and so may the reader of a pipe.
static bool unseen(std::FILE *report) {
  if (report == nullptr)
    return true;
  const HANDLE handle = handle_of(report);
  const DWORD type = GetFileType(handle);
  DWORD mode = 0;
  return type == FILE_TYPE_DISK ||
         (type == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) == 0);
}

static void write_message(HANDLE output, const char *message,
                          std::size_t size) {
  DWORD written = 0;
  if (size > MAXDWORD / 2 ||
      !write_to_console(output, message, static_cast<int>(size)))
    (void)WriteFile(output, message, static_cast<DWORD>(size), &written,
                    nullptr);
}

// The report, to its stream (none when null) and, when on_console, to the
// console as well, which the key is read from.
static void show(std::FILE *report, const char *format, const char *path,
                 bool on_console) {
  std::size_t size = 0;
  char *message = fill_in(format, path, size);
  if (message == nullptr) {
    if (report != nullptr) {
      (void)std::fprintf(report, format, path);
      (void)std::fflush(report);
    }
    return;
  }
  if (report != nullptr)
    write_message(handle_of(report), message, size);
  if (on_console) {
    const HANDLE console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
      write_message(console, message, size);
      (void)CloseHandle(console);
    }
  }
  std::free(message);
}

// What a console event ends the wait with: the console's default would end
// the tool as if it had succeeded. The console input's mode is given back
// first.
static int interrupted_status = 1;
static HANDLE console_input = INVALID_HANDLE_VALUE;
static DWORD found_mode = 0;

static BOOL WINAPI on_console_break(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
    return FALSE;
  (void)SetConsoleMode(console_input, found_mode);
  ExitProcess(static_cast<UINT>(interrupted_status));
}

// A console is what GetConsoleMode accepts; NUL, a file or a pipe gives one
// byte, or nothing at its end, at once. The console is set, and what was
// typed before dropped, before the message shows, so that a key as soon as
// it does meets the wait.
void show_and_wait(std::FILE *report, const char *format, const char *path,
                   int status) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const bool console = GetConsoleMode(input, &found_mode) != 0;
  if (console) {
    interrupted_status = status;
    console_input = input;
    (void)SetConsoleCtrlHandler(on_console_break, TRUE);
    (void)SetConsoleMode(
        input, found_mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
    (void)FlushConsoleInputBuffer(input);
  }
  show(report, format, path, console && unseen(report));
  if (console) {
    (void)_getch();
    (void)SetConsoleMode(input, found_mode);
    (void)SetConsoleCtrlHandler(on_console_break, FALSE);
  } else {
    char key = 0;
    DWORD got = 0;
    (void)ReadFile(input, &key, 1, &got, nullptr);
  }
}
