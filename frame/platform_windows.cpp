// The platform code for Windows: the files and their identities. The
// message and the wait for a key are in wait_windows.cpp.
#include "platform.h"

#if !defined(WINDOWS_PLATFORM)
#error "this file is the Windows code"
#endif

#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

static HANDLE handle_of(int descriptor) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

static_assert(sizeof(FILE_ID_128) == sizeof(file_identity::number),
              "a file ID fills the number");

// Windows has no inode numbers in stat: the volume serial number and the
// file ID of an open handle name a file on disk, the 128-bit ID where the
// system gives it (ReFS needs all of it), or else the 64-bit file index.
// Neither asks more of the handle than it was opened for, so a write-only
// one, such as a redirected standard output, is identified too. Other kinds
// (a console, a pipe, NUL) have no identity and need none. False when what
// the handle is cannot be learned.
static bool identify(HANDLE handle, file_identity &identity) {
  identity = {0, {0, 0}, false};
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR)
    return false;
  if (type != FILE_TYPE_DISK)
    return true;
  identity.regular_file = true;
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

std::FILE *open_input(const char *path, file_identity &identity) {
  std::FILE *input = std::fopen(path, "rb");
  if (input == nullptr)
    return nullptr;
  const HANDLE handle = handle_of(_fileno(input));
  if (!identify(handle, identity) ||
      (identity.regular_file && is_directory(handle))) {
    (void)std::fclose(input);
    return nullptr;
  }
  return input;
}

bool is_the_file(std::FILE *stream, const file_identity &file) {
  file_identity identity;
  return identify(handle_of(_fileno(stream)), identity) &&
         same_file(identity, file);
}

opened_output open_output(const file_identity &input, const char *path) {
  const int output =
      _open(path, _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (output < 0)
    return {output_not_opened, nullptr};
  const HANDLE handle = handle_of(output);
  file_identity identity;
  const bool known = identify(handle, identity);
  if (known && same_file(identity, input)) {
    (void)_close(output);
    return {output_is_input, nullptr};
  }
  // Just opened, the file pointer is at 0: its end is put there.
  std::FILE *stream = nullptr;
  if (known && (!identity.regular_file || SetEndOfFile(handle) != 0))
    stream = _fdopen(output, "wb");
  if (stream == nullptr) {
    (void)_close(output);
    return {output_not_opened, nullptr};
  }
  return {output_opened, stream};
}

// Windows has no signals of writing.
void ignore_write_signals() {}

void restore_write_signals() {}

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
