// What differs between platforms, kept in one place: the byte calls of the
// per-byte path, the wait for a key, and what a path names on disk. Each has
// a plain standard fallback.
#ifndef FRAME_PLATFORM_H
#define FRAME_PLATFORM_H

#include <cstdio>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

// A tool drives each stream from one thread, so the lock that getc and putc
// take on every byte is pure cost: use the unlocked calls where there are any.
#if defined(_WIN32)
inline int get_byte(std::FILE *input) { return _getc_nolock(input); }
inline void put_byte(int byte, std::FILE *output) {
  _putc_nolock(byte, output);
}
#elif defined(_POSIX_VERSION)
inline int get_byte(std::FILE *input) { return getc_unlocked(input); }
inline void put_byte(int byte, std::FILE *output) {
  putc_unlocked(byte, output);
}
#else
inline int get_byte(std::FILE *input) { return std::getc(input); }
inline void put_byte(int byte, std::FILE *output) { std::putc(byte, output); }
#endif

// True once a read has met the end of the input, or a read error.
inline bool input_ended(std::FILE *input) {
#if defined(__GLIBC__)
  return feof_unlocked(input) != 0 || ferror_unlocked(input) != 0;
#else
  return std::feof(input) != 0 || std::ferror(input) != 0;
#endif
}

// True when the open stream is a directory (POSIX fopen opens one).
bool is_directory(std::FILE *stream);

// True when output_path names the same regular file as the open input, by
// the same path, a hard link or a symbolic link.
bool is_same_file(std::FILE *input, const char *input_path,
                  const char *output_path);

// Writes format with path in place of its %s to standard output, flushed,
// then waits for one key on a terminal, without Enter and without echo, or
// takes one character of any other standard input, returning at once at its
// end.
void show_and_wait(const char *format, const char *path);

#endif
