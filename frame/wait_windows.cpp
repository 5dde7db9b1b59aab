// The message and the wait for a key on Windows. On a console, one key ends
// the wait, without Enter and without echo. The console's processed input
// stays on, so that Ctrl-C and Ctrl-Break are what they always are: control
// events, on which the tool gives the console its mode back and ends as a
// console program ends on Ctrl-C (STATUS_CONTROL_C_EXIT), so that cmd asks
// whether to end the batch job and PowerShell stops its script.
//
// The report always shows on the console: unless its stream is the console
// itself, it is written there as well. Runs side by side on one console
// take it in turns by a named mutex of that console (named for its window),
// held exactly while a run has the console in its one-key mode; a run that
// finds it held shows its report and waits for the mutex, reading nothing.
// Windows gives up the mutex of a run that ends, however it ends, and tells
// the next one so.
#include "platform.h"
#include "wait.h"

#if !defined(WINDOWS_PLATFORM)
#error "this file is the Windows code"
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// Whether the report's stream is the console, which a process has one of.
static bool is_the_console(std::FILE *report) {
  DWORD mode = 0;
  return GetConsoleMode(handle_of(report), &mode) != 0;
}

// Writes the message whole; false when a write fails.
static bool write_message(HANDLE output, const char *message,
                          std::size_t size) {
  if (size <= MAXDWORD / 2 &&
      write_to_console(output, message, static_cast<int>(size)))
    return true;
  while (size > 0) {
    const DWORD part = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    DWORD written = 0;
    if (WriteFile(output, message, part, &written, nullptr) == 0 ||
        written == 0)
      return false;
    message += written;
    size -= written;
  }
  return true;
}

// The report, to its stream (none when null) and, on a console, to the
// console as well, which the key is read from, unless the stream is the
// console itself.
static void show(std::FILE *report, const char *format, const char *path,
                 bool console) {
  std::size_t size = 0;
  char *message = fill_in(format, path, size);
  if (message == nullptr) {
    if (report != nullptr) {
      (void)std::fprintf(report, format, path);
      (void)std::fflush(report);
    }
    return;
  }
  const bool written =
      report != nullptr && write_message(handle_of(report), message, size);
  if (console && (!written || !is_the_console(report))) {
    const HANDLE screen = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen != INVALID_HANDLE_VALUE) {
      (void)write_message(screen, message, size);
      (void)CloseHandle(screen);
    }
  }
  std::free(message);
}

// The console input and the mode it had before the wait, given back on a
// control event as on a key, by the run that set its own.
static HANDLE console_input = INVALID_HANDLE_VALUE;
static DWORD found_mode = 0;
static volatile LONG holding_console = 0;

// Gives the console its mode back, and ends the tool as a console program
// ends on Ctrl-C, by name: not every console's own handler does (Wine's
// ends with 0, as if the run had succeeded). Other events go on to the
// next handler.
static BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
    return FALSE;
  if (holding_console != 0)
    (void)SetConsoleMode(console_input, found_mode);
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

// The turn at the console: a mutex named for the console's window, which
// every run attached to that console finds. A window handle has 32
// significant bits, the same to a 32-bit and a 64-bit program, so that the
// tools of both builds take turns on one console. Null when there is none to
// be had (no window to name it by): then there are no turns.
static HANDLE open_console_turn() {
  const HWND window = GetConsoleWindow();
  if (window == nullptr)
    return nullptr;
  const char prefix[] = "Local\\shifttools-console-";
  char name[sizeof prefix + 8];
  std::memcpy(name, prefix, sizeof prefix - 1);
  char *digit = name + sizeof prefix - 1;
  auto value = static_cast<std::uint32_t>(
      reinterpret_cast<std::uintptr_t>(window) & 0xFFFFFFFFU);
  for (int at = 0; at < 8; ++at, value >>= 4)
    *digit++ = "0123456789abcdef"[value & 0xFU];
  *digit = '\0';
  return CreateMutexA(nullptr, FALSE, name);
}

enum class console_turn : unsigned char {
  taken,
  left_by_an_ended_run, // its holder ended holding it
  elsewhere,
  none // no mutex, or a wait that failed: no turns
};

// Waits for the turn at most timeout_ms (INFINITE for ever).
static console_turn take_console_turn(HANDLE turn, DWORD timeout_ms) {
  if (turn == nullptr)
    return console_turn::none;
  switch (WaitForSingleObject(turn, timeout_ms)) {
  case WAIT_OBJECT_0:
    return console_turn::taken;
  case WAIT_ABANDONED:
    return console_turn::left_by_an_ended_run;
  case WAIT_TIMEOUT:
    return console_turn::elsewhere;
  default:
    return console_turn::none;
  }
}

// Reads the mode the console has now and puts in the one-key mode; a mode
// that cannot be read is neither taken nor given back. A run that ended
// holding the turn (killed, or ended by Ctrl-C after giving its mode back)
// may have left its one-key mode: line input, echo and processed input are
// put back into what is found then. What was typed before is dropped at the
// first taking, before the report shows; at a turn that came after a wait,
// every key typed since the report showed counts.
static void take_console(HANDLE input, bool drop_typed_keys,
                         bool after_an_ended_run) {
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode) == 0)
    return;
  if (after_an_ended_run)
    mode |= ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;
  found_mode = mode;
  holding_console = 1;
  (void)SetConsoleMode(input, ENABLE_PROCESSED_INPUT);
  if (drop_typed_keys)
    (void)FlushConsoleInputBuffer(input);
}

// Whether a console input record is a key that a person presses to go on: a
// key going down, but not a modifier or a lock key alone. Its release, a
// mouse, focus or size event, are none.
static bool is_a_key(const INPUT_RECORD &record) {
  if (record.EventType != KEY_EVENT || record.Event.KeyEvent.bKeyDown == 0)
    return false;
  switch (record.Event.KeyEvent.wVirtualKeyCode) {
  case VK_SHIFT:
  case VK_CONTROL:
  case VK_MENU:
  case VK_LWIN:
  case VK_RWIN:
  case VK_CAPITAL:
  case VK_NUMLOCK:
  case VK_SCROLL:
    return false;
  default:
    return true;
  }
}

// Reads the console's input events until a key; a failed read ends the
// wait. No line mode and no echo, but processed input, so that Ctrl-C never
// reaches the buffer as a key (_getch would turn processed input off).
static void wait_for_console_key(HANDLE input) {
  INPUT_RECORD record;
  DWORD got = 0;
  while (ReadConsoleInputW(input, &record, 1, &got) != 0)
    if (got == 1 && is_a_key(record))
      return;
}

// A console is what GetConsoleMode accepts; NUL, a file or a pipe gives one
// byte, or nothing at its end, at once. The console is set, and what was
// typed before dropped, before the message shows, so that a key as soon as
// it does meets the wait; a run that waits for its turn takes the console
// once it has the turn, and one whose wait for it fails takes it as a run
// alone does.
void show_and_wait(std::FILE *report, const char *format, const char *path) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  const bool console = GetConsoleMode(input, &mode) != 0;
  HANDLE turn = nullptr;
  console_turn first = console_turn::none;
  if (console) {
    console_input = input;
    (void)SetConsoleCtrlHandler(on_console_event, TRUE);
    turn = open_console_turn();
    first = take_console_turn(turn, 0);
    if (first != console_turn::elsewhere)
      take_console(input, true, first == console_turn::left_by_an_ended_run);
  }
  show(report, format, path, console);
  if (!console) {
    char key = 0;
    DWORD got = 0;
    (void)ReadFile(input, &key, 1, &got, nullptr);
    return;
  }
  if (first == console_turn::elsewhere) {
    const console_turn later = take_console_turn(turn, INFINITE);
    take_console(input, false, later == console_turn::left_by_an_ended_run);
  }
  wait_for_console_key(input);
  if (holding_console != 0)
    (void)SetConsoleMode(input, found_mode);
  holding_console = 0;
  if (turn != nullptr) {
    (void)ReleaseMutex(turn);
    (void)CloseHandle(turn);
  }
  (void)SetConsoleCtrlHandler(on_console_event, FALSE);
}

bool print_bytes(std::FILE *stream, const char *bytes, std::size_t size) {
  return write_message(handle_of(stream), bytes, size);
}
