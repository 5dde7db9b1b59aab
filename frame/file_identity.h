// What a file is, so that the output is never the input and no report
// lands in either.
#ifndef FRAME_FILE_IDENTITY_H
#define FRAME_FILE_IDENTITY_H

#include <cstdint>

#include "platform.h"

// A file's identity: its device (or volume) and its number there, read from
// the open stream, so that a path changed meanwhile cannot mislead it. Only a
// regular file or a block device can be both the input and the output: a FIFO,
// a terminal, /dev/null or /dev/stdout may stand for both ends and still work.
// A block device is known by the device it is (its st_rdev), whatever node
// names it. A pipe (a FIFO, a socket) is known too, for what is written into
// it: a report must not go in behind the output's bytes.
enum class file_kind : unsigned char { other, regular, block_device, pipe };

struct file_identity {
  std::uintmax_t device;
  std::uintmax_t number[2]; // Windows has 128-bit file IDs; POSIX uses [0]
  file_kind kind;
#if defined(PLAIN_PLATFORM)
  const char *path; // without identities, the name is all that is known
#endif
};

// Whether two identities are one object of a kind that identities tell.
inline bool same_object(const file_identity &a, const file_identity &b) {
  return a.kind != file_kind::other && a.kind == b.kind &&
         a.device == b.device && a.number[0] == b.number[0] &&
         a.number[1] == b.number[1];
}

// Whether two identities name one regular file, or one block device: what
// cannot be read and emptied at once.
inline bool same_file(const file_identity &a, const file_identity &b) {
  return a.kind != file_kind::pipe && same_object(a, b);
}

#endif
