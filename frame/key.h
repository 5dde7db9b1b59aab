// A key told by its bytes: a pure function, shared by every platform's wait.
#ifndef FRAME_KEY_H
#define FRAME_KEY_H

#include <cstddef>

// Whether the bytes read so far are one whole key, by what they are, not by
// how fast they came: a UTF-8 lead byte tells how many bytes follow; ESC [
// opens a control sequence of parameter and intermediate bytes up to its
// final byte (ESC [ [ takes one byte more: the Linux console's F1 to F5);
// ESC O takes one byte more; ESC and any other byte are one key (Alt with
// that key); any other byte is a key by itself. A byte that does not fit the
// sequence begun ends the key with it. Only a lone ESC is told from the start
// of a sequence by time, which is the reader's to bound.
bool is_whole_key(const unsigned char *key, std::size_t size);

#endif
