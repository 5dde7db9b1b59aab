// The platform code for Windows: the files and their identities. The
// message and the wait for a key are in wait_windows.cpp.
#include "files.h"
#include "write_signals.h"

#if !defined(WINDOWS_PLATFORM)
#error "this file is the Windows code"
#endif

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

// _get_osfhandle gives the descriptor's handle as an integer.
static HANDLE handle_of(int descriptor) {
  return reinterpret_cast<HANDLE>( // NOLINT(performance-no-int-to-ptr)
      _get_osfhandle(descriptor));
}

static_assert(sizeof(FILE_ID_128) == sizeof(file_identity::number),
              "a file ID fills the number");

// Windows has no inode numbers in stat: the volume serial number and the
// file ID of an open handle name a file on disk, the 128-bit ID where the
// system gives it (ReFS needs all of it), or else the 64-bit file index.
// Neither asks more of the handle than it was opened for, so a write-only
// one, such as a redirected standard output, is identified too. Other kinds
// (a console, a pipe, NUL) have no identity and need none. False when the
// handle's type or identity cannot be read.
static bool identify(HANDLE handle, file_identity &identity) {
  identity = {0, {0, 0}, file_kind::other};
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR)
    return false;
  if (type != FILE_TYPE_DISK)
    return true;
  identity.kind = file_kind::regular;
  FILE_ID_INFO id;
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) != 0) {
    identity.device = id.VolumeSerialNumber;
    std::memcpy(identity.number, &id.FileId, sizeof identity.number);
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info) == 0)
    return false;
  identity.device = info.dwVolumeSerialNumber;
  identity.number[0] =
      (std::uintmax_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
}

static bool is_directory(HANDLE handle) {
  FILE_BASIC_INFO basic;
  return GetFileInformationByHandleEx(handle, FileBasicInfo, &basic,
                                      sizeof basic) != 0 &&
         (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A path of the device namespace (\\.\pipe\name, \\.\COM1): opening
// one, even for its attributes, may connect to a pipe's server or take a
// device.
static bool names_a_device(const char *path) {
  return (path[0] == '\\' || path[0] == '/') &&
         (path[1] == '\\' || path[1] == '/') && path[2] == '.' &&
         (path[3] == '\\' || path[3] == '/');
}

// Asking only for its attributes opens what cannot be read, a folder too,
// and changes nothing. Only what is on a disk is identified, so that no
// device is taken.
void identify_path(const char *path, file_identity &identity) {
  if (names_a_device(path))
    return;
  const HANDLE handle =
      CreateFileA(path, FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return;
  file_identity found;
  if (identify(handle, found))
    identity = found;
  (void)CloseHandle(handle);
}

// What the path names, when the input cannot be opened or looked at: a file
// that exists all the same must not receive the report.
static std::FILE *not_opened(const char *path, file_identity &identity) {
  identify_path(path, identity);
  return nullptr;
}

std::FILE *open_input(const char *path, file_identity &identity) {
  std::FILE *input = std::fopen(path, "rb");
  if (input == nullptr)
    return not_opened(path, identity);
  const HANDLE handle = handle_of(_fileno(input));
  if (!identify(handle, identity) ||
      (identity.kind == file_kind::regular && is_directory(handle))) {
    (void)std::fclose(input);
    identity = {0, {0, 0}, file_kind::other};
    return not_opened(path, identity);
  }
  return input;
}

bool identify_stream(std::FILE *stream, file_identity &identity) {
  file_identity found;
  if (!identify(handle_of(_fileno(stream)), found))
    return false;
  identity = found;
  return true;
}

// Removes the file that the run made, closing its own handle (or the
// descriptor that holds it, when there is one): the path is opened again
// with the right to remove alone, and the file is marked for removal only
// when it is still the one made, so that a file put in its place meanwhile
// stays. Creating the file asked for no such right, which a folder may
// withhold from those it lets write. A file made but not known stays too.
static void remove_made_file(const char *path, HANDLE made, int descriptor) {
  file_identity made_file;
  const bool known = identify(made, made_file);
  if (descriptor >= 0)
    (void)_close(descriptor);
  else
    (void)CloseHandle(made);
  if (!known)
    return;
  const HANDLE handle = CreateFileA(
      path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return;
  file_identity named;
  if (identify(handle, named) && same_file(named, made_file)) {
    FILE_DISPOSITION_INFO removal = {TRUE};
    (void)SetFileInformationByHandle(handle, FileDispositionInfo, &removal,
                                     sizeof removal);
  }
  (void)CloseHandle(handle);
}

// An output that exists is opened as it is; one that does not is created
// exclusively, with the right to write alone, so that the open itself tells
// whether the run made it (made is its handle then). A path that names no
// file but cannot be created either is opened as it always was.
static int open_output_file(const char *path, HANDLE &made) {
  made = INVALID_HANDLE_VALUE;
  const int existing = _open(path, _O_WRONLY | _O_BINARY);
  if (existing >= 0 || errno != ENOENT)
    return existing;
  const HANDLE handle =
      CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_EXISTS
               ? _open(path, _O_WRONLY | _O_CREAT | _O_BINARY,
                       _S_IREAD | _S_IWRITE)
               : -1;
  const int output = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                     _O_WRONLY | _O_BINARY);
  if (output < 0) {
    remove_made_file(path, handle, -1);
    return -1;
  }
  made = handle;
  return output;
}

opened_output open_output(const file_identity &input, const char *path) {
  HANDLE made = INVALID_HANDLE_VALUE;
  const int output = open_output_file(path, made);
  if (output < 0)
    return {output_not_opened, nullptr, {}};
  // New and empty, the file made cannot be the input, which is open.
  if (made != INVALID_HANDLE_VALUE) {
    std::FILE *stream = _fdopen(output, "wb");
    if (stream == nullptr) {
      remove_made_file(path, made, output);
      return {output_not_opened, nullptr, {}};
    }
    return {output_opened, stream, {}};
  }
  const HANDLE handle = handle_of(output);
  file_identity identity;
  const bool known = identify(handle, identity);
  if (known && same_file(identity, input)) {
    (void)_close(output);
    return {output_is_input, nullptr, identity};
  }
  // The stream first: an output refused for want of one is not emptied.
  std::FILE *stream = known ? _fdopen(output, "wb") : nullptr;
  if (stream == nullptr) {
    (void)_close(output);
    return {output_not_opened, nullptr, {}};
  }
  // Just opened, the file pointer is at 0: its end is put there.
  if (identity.kind == file_kind::regular && SetEndOfFile(handle) == 0) {
    (void)std::fclose(stream);
    return {output_not_opened, nullptr, identity};
  }
  return {output_opened, stream, identity};
}

// Windows has no signals of writing. The error code that the C runtime
// keeps of the last failed system call is cleared, so that the one that
// reader_gone_without_a_signal reads is the output's own.
void treat_file_size_limit_as_write_error() { _doserrno = 0; }

void restore_file_size_limit_signal() {}

// The C runtime's errno says only EINVAL (or EPIPE) for a pipe whose reader
// has gone; the system's own error says which: ERROR_NO_DATA or
// ERROR_BROKEN_PIPE from Windows, ERROR_PIPE_NOT_CONNECTED from Wine.
bool reader_gone_without_a_signal() {
  const unsigned long error = _doserrno;
  return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ||
         error == ERROR_PIPE_NOT_CONNECTED;
}

// The null device takes the place of the output's descriptor, so that what
// the stream still holds goes nowhere when it is closed; no C library's
// FILE fields are touched, so this holds for msvcrt and the UCRT alike.
// Without one, the descriptor is closed under the stream, whose last flush
// then fails.
void drop_unwritten_output(std::FILE *output) {
  const int null_device = _open("NUL", _O_WRONLY | _O_BINARY);
  if (null_device < 0) {
    (void)_close(_fileno(output));
    return;
  }
  (void)_dup2(null_device, _fileno(output));
  (void)_close(null_device);
}
