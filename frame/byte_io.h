// The per-byte calls of the conversions, and the state of a stream, which
// the conversions read once a record.
#ifndef FRAME_BYTE_IO_H
#define FRAME_BYTE_IO_H

#include <cstdio>

#include "platform.h"

#if defined(POSIX_PLATFORM)
#include <unistd.h>
#endif

// A tool drives each stream from one thread, so the lock that getc and putc
// take on every byte is pure cost: use the unlocked calls where there are any.
// A failed write sets the stream's error state, which stream_failed reads
// once a record: no byte's own result needs looking at.
#if defined(WINDOWS_PLATFORM)
inline int get_byte(std::FILE *input) { return _getc_nolock(input); }
inline void put_byte(int byte, std::FILE *output) {
  (void)_putc_nolock(byte, output);
}
#elif defined(POSIX_PLATFORM)
inline int get_byte(std::FILE *input) { return getc_unlocked(input); }
inline void put_byte(int byte, std::FILE *output) {
  (void)putc_unlocked(byte, output);
}
#else
inline int get_byte(std::FILE *input) { return std::getc(input); }
inline void put_byte(int byte, std::FILE *output) {
  (void)std::putc(byte, output);
}
#endif

// Whether a read or a write of the stream has failed. Read without the lock
// where glibc has such calls.
#if defined(POSIX_PLATFORM) && defined(__GLIBC__)
inline bool stream_failed(std::FILE *stream) {
  return ferror_unlocked(stream) != 0;
}
#else
inline bool stream_failed(std::FILE *stream) {
  return std::ferror(stream) != 0;
}
#endif

// Whether no more bytes come from the stream: a read has met its end, or
// failed.
#if defined(POSIX_PLATFORM) && defined(__GLIBC__)
inline bool stream_exhausted(std::FILE *stream) {
  return feof_unlocked(stream) != 0 || stream_failed(stream);
}
#else
inline bool stream_exhausted(std::FILE *stream) {
  return std::feof(stream) != 0 || stream_failed(stream);
}
#endif

#endif
