// Opening the two files, and what an output that failed still holds.
#ifndef FRAME_FILES_H
#define FRAME_FILES_H

#include <cstdio>

#include "file_identity.h"

// Opens the input for binary reading and reads its identity, without making
// a terminal the tool's controlling terminal. Gives a null stream when the
// input cannot be opened, its identity cannot be read, or it is a directory
// (POSIX opens one for reading); identity then holds what the path names,
// where that can be read, so that no report goes into a file that exists but
// cannot be read.
std::FILE *open_input(const char *path, file_identity &identity);

// Reads the identity of the open stream; false when it cannot be read, or
// where there are no identities.
bool identify_stream(std::FILE *stream, file_identity &identity);

// Reads the identity of what the path names, without opening it; identity
// is left as it is when nothing can be read.
void identify_path(const char *path, file_identity &identity);

enum output_outcome : unsigned char {
  output_opened,
  output_is_input,
  output_not_opened
};

struct opened_output {
  output_outcome outcome;
  std::FILE *stream; // null unless output_opened
  // The output's identity, where the open read it; a file that the open
  // created is not looked at (kind other then).
  file_identity identity;
};

// Opens path for binary writing, created if missing, and empties it only once
// the open output is known not to be the input. An output that is the input,
// or cannot be told apart from it, is closed again and not emptied. A file
// that the open itself created is new and empty: it cannot be the input,
// which is open, and needs no emptying; refused all the same (no stream can
// be made for it), it is removed, while its path still names it.
opened_output open_output(const file_identity &input, const char *path);

// Drops what the output stream still holds unwritten, so that closing it
// after a failed write adds nothing behind the hole.
void drop_unwritten_output(std::FILE *output);

#endif
