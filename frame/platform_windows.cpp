// The platform code for Windows.
#include "platform.h"

#if !defined(WINDOWS_PLATFORM)
#error "this file is the Windows code"
#endif

#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <iterator>
#include <sys/stat.h>
#include <windows.h>

static HANDLE handle_of(int descriptor) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

// Windows has no inode numbers in stat: the volume serial number and the
// file index of an open handle name a file on disk. Other kinds (a console,
// a pipe, NUL) have no identity and need none, since they cannot be both
// input and output file. False when what the handle is cannot be learned.
static bool identify(HANDLE handle, bool &on_disk,
                     BY_HANDLE_FILE_INFORMATION &info) {
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(handle);
  on_disk = type == FILE_TYPE_DISK;
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR)
    return false;
  return !on_disk || GetFileInformationByHandle(handle, &info) != 0;
}

// The volume serial number and the 64-bit file index of a file on disk.
static void fill_identity(const BY_HANDLE_FILE_INFORMATION &info, bool on_disk,
                          file_identity &identity) {
  identity.on_disk = on_disk;
  identity.device = on_disk ? info.dwVolumeSerialNumber : 0;
  identity.number =
      on_disk ? (std::uintmax_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow
              : 0;
}

bool identify_input(std::FILE *input, file_identity &identity) {
  bool on_disk = false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!identify(handle_of(_fileno(input)), on_disk, info) ||
      (on_disk && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0))
    return false;
  fill_identity(info, on_disk, identity);
  return true;
}

std::FILE *open_output(const file_identity &input, const char * /*input_path*/,
                       const char *output_path, bool &names_input) {
  names_input = false;
  const int output = _open(output_path, _O_WRONLY | _O_CREAT | _O_BINARY,
                           _S_IREAD | _S_IWRITE);
  if (output < 0)
    return nullptr;
  bool on_disk = false;
  BY_HANDLE_FILE_INFORMATION info;
  const HANDLE handle = handle_of(output);
  bool usable = identify(handle, on_disk, info);
  if (usable && on_disk) {
    file_identity identity;
    fill_identity(info, on_disk, identity);
    names_input = input.on_disk && identity.device == input.device &&
                  identity.number == input.number;
    // Just opened, the file pointer is at 0: its end is put there.
    usable = !names_input && SetEndOfFile(handle) != 0;
  }
  std::FILE *stream = usable ? _fdopen(output, "wb") : nullptr;
  if (stream == nullptr)
    (void)_close(output);
  return stream;
}

// The null device takes the place of the output's descriptor, so that what
// the stream still holds goes nowhere when it is closed; no C library's
// FILE fields are touched, so this holds for msvcrt and the UCRT alike.
void drop_unwritten_output(std::FILE *output) {
  const int null_device = _open("NUL", _O_WRONLY | _O_BINARY);
  if (null_device < 0)
    return;
  (void)_dup2(null_device, _fileno(output));
  (void)_close(null_device);
}

bool close_output(std::FILE *output) { return std::fclose(output) == 0; }

// The message, formatted whole, so that it leaves in one write: a console
// that decodes each write on its own would break a character whose bytes
// straddle two.
static char message[std::size_t{64} * 1024];
static wchar_t wide_message[std::size_t{64} * 1024];

// On a console the UTF-8 text (the program's code page, see windows.manifest)
// goes out as UTF-16, whatever the console's own code page; to a file or a
// pipe it goes as its bytes, with line feeds, as on every platform.
static void show(const char *format, const char *path) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const int size = std::snprintf(message, sizeof message, format, path);
  if (size < 0 || static_cast<std::size_t>(size) >= sizeof message) {
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)std::printf(format, path);
    (void)std::fflush(stdout);
    return;
  }
  DWORD mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(output, &mode) != 0) {
    const int wide =
        MultiByteToWideChar(CP_UTF8, 0, message, size, wide_message,
                            static_cast<int>(std::size(wide_message)));
    if (wide > 0) {
      (void)WriteConsoleW(output, wide_message, static_cast<DWORD>(wide),
                          &written, nullptr);
      return;
    }
  }
  (void)WriteFile(output, message, static_cast<DWORD>(size), &written, nullptr);
}

// The status that Ctrl-C or Ctrl-Break ends the wait with, as any other key
// would: the console's default would end the tool as if it had succeeded.
static int interrupted_status = 1;

static BOOL WINAPI on_console_break(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
    return FALSE;
  ExitProcess(static_cast<UINT>(interrupted_status));
}

// A console is what GetConsoleMode accepts; NUL, a file or a pipe gives one
// byte, or nothing at its end, at once.
// The handler is in place before the message shows, so that a Ctrl-C as
// soon as it does meets it.
void show_and_wait(const char *format, const char *path, int status) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  const bool console = GetConsoleMode(input, &mode) != 0;
  if (console) {
    interrupted_status = status;
    (void)SetConsoleCtrlHandler(on_console_break, TRUE);
  }
  show(format, path);
  if (console) {
    (void)FlushConsoleInputBuffer(input);
    (void)_getch();
    (void)SetConsoleCtrlHandler(on_console_break, FALSE);
  } else {
    char key = 0;
    DWORD got = 0;
    (void)ReadFile(input, &key, 1, &got, nullptr);
  }
}
