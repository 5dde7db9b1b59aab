// What differs between platforms, behind one header: the byte calls of the
// per-byte path and the stream states read once a record, the opening of the
// output, and the message with its wait for a key. Each platform has a file
// of its own: platform_posix.cpp, platform_windows.cpp, and
// platform_plain.cpp, the fallback in standard C++ alone.
#ifndef FRAME_PLATFORM_H
#define FRAME_PLATFORM_H

#include <cstdint>
#include <cstdio>

// The build names the platform code it compiles (frame/CMakeLists.txt);
// without a word from it, the compiler's own macros choose.
#if !defined(POSIX_PLATFORM) && !defined(WINDOWS_PLATFORM) &&                  \
    !defined(PLAIN_PLATFORM)
#if defined(_WIN32)
#define WINDOWS_PLATFORM
#elif defined(__unix__) || defined(__APPLE__)
#define POSIX_PLATFORM
#else
#define PLAIN_PLATFORM
#endif
#endif
#if defined(POSIX_PLATFORM)
#include <unistd.h>
#endif

// A tool drives each stream from one thread, so the lock that getc and putc
// take on every byte is pure cost: use the unlocked calls where there are any.
#if defined(WINDOWS_PLATFORM)
inline int get_byte(std::FILE *input) { return _getc_nolock(input); }
inline void put_byte(int byte, std::FILE *output) {
  _putc_nolock(byte, output);
}
#elif defined(POSIX_PLATFORM)
inline int get_byte(std::FILE *input) { return getc_unlocked(input); }
inline void put_byte(int byte, std::FILE *output) {
  putc_unlocked(byte, output);
}
#else
inline int get_byte(std::FILE *input) { return std::getc(input); }
inline void put_byte(int byte, std::FILE *output) { std::putc(byte, output); }
#endif

// A stream's end and error flags, read without the lock where glibc has
// such calls (once a record, not once a byte).
#if defined(POSIX_PLATFORM) && defined(__GLIBC__)
inline bool stream_at_end(std::FILE *stream) {
  return feof_unlocked(stream) != 0;
}
inline bool stream_failed(std::FILE *stream) {
  return ferror_unlocked(stream) != 0;
}
#else
inline bool stream_at_end(std::FILE *stream) { return std::feof(stream) != 0; }
inline bool stream_failed(std::FILE *stream) {
  return std::ferror(stream) != 0;
}
#endif

// True once a read has met the end of the input, or a read error.
inline bool input_ended(std::FILE *input) {
  return stream_at_end(input) || stream_failed(input);
}

// True once a read of the input has failed: not its end, an error.
inline bool input_failed(std::FILE *input) { return stream_failed(input); }

// True once a write to the output has failed.
inline bool output_failed(std::FILE *output) { return stream_failed(output); }

// What an open file is: its device (or volume) and its number there, learned
// once, from the open stream, so that no path can change in between.
struct file_identity {
  std::uintmax_t device;
  std::uintmax_t number;
  bool on_disk; // a file of a file system, which an output may also be
};

// Learns what the open input is. False when that cannot be learned, or when
// it is a directory (POSIX fopen opens one).
bool identify_input(std::FILE *input, file_identity &identity);

// Opens output_path for binary writing, created if missing, and empties it
// only once it is known not to be the input: the open output is compared
// with the input's identity (input_path serves only where there are no file
// identities). Gives a null stream when the output cannot be opened, or
// when it cannot be told apart from the input; names_input then says
// whether it is the input file itself.
std::FILE *open_output(const file_identity &input, const char *input_path,
                       const char *output_path, bool &names_input);

// Drops what the output stream still holds unwritten, so that closing it
// after a failed write adds nothing behind the hole.
void drop_unwritten_output(std::FILE *output);

// Closes the output; false when that fails (the last flush).
bool close_output(std::FILE *output);

// Writes format with path in place of its %s to standard output, flushed,
// then waits for one key on a terminal, without Enter and without echo, or
// takes one byte of any other standard input, returning at once at its end.
// Where an interrupt is not a key (Ctrl-C on a Windows console), it ends the
// wait and the tool with status.
void show_and_wait(const char *format, const char *path, int status);

#endif
