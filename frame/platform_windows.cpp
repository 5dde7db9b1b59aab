// The platform code for Windows.
#include "platform.h"

#if defined(WINDOWS_PLATFORM)

#include <conio.h>
#include <fcntl.h>
#include <io.h>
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

bool is_readable_kind(std::FILE *input) {
  bool on_disk = false;
  BY_HANDLE_FILE_INFORMATION info;
  return identify(handle_of(_fileno(input)), on_disk, info) &&
         (!on_disk || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0);
}

static bool same_file(const BY_HANDLE_FILE_INFORMATION &a,
                      const BY_HANDLE_FILE_INFORMATION &b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

std::FILE *open_output(std::FILE *input, const char * /*input_path*/,
                       const char *output_path, bool &names_input) {
  names_input = false;
  bool input_on_disk = false;
  BY_HANDLE_FILE_INFORMATION input_info;
  if (!identify(handle_of(_fileno(input)), input_on_disk, input_info))
    return nullptr;
  const int output = _open(output_path, _O_WRONLY | _O_CREAT | _O_BINARY,
                           _S_IREAD | _S_IWRITE);
  if (output < 0)
    return nullptr;
  bool on_disk = false;
  BY_HANDLE_FILE_INFORMATION info;
  const HANDLE handle = handle_of(output);
  bool usable = identify(handle, on_disk, info);
  if (usable && on_disk) {
    names_input = input_on_disk && same_file(info, input_info);
    // Just opened, the file pointer is at 0: its end is put there.
    usable = !names_input && SetEndOfFile(handle) != 0;
  }
  std::FILE *stream = usable ? _fdopen(output, "wb") : nullptr;
  if (stream == nullptr)
    (void)_close(output);
  return stream;
}

// The msvcrt stream keeps its unwritten bytes between _base and _ptr.
void drop_unwritten_output(std::FILE *output) {
  output->_ptr = output->_base;
  output->_cnt = 0;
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

#endif
