// The object list: 8-byte records, each an X word, a Y word and 4 further
// bytes, ended by the X word 0xFFFF. Nothing after the end marker is read.
#ifndef LISTSHIFT_OBJECT_LIST_H
#define LISTSHIFT_OBJECT_LIST_H

#include <cstdio>

#include "frame.h"

// Adds offset to the Y word of every record, wrapping in 16 bits, copies the
// rest and ends the output with FF FF. Returns true when the whole list was
// converted; false when the input ends before its end marker (the records
// before are written, the one cut short is not, then the marker), or when a
// read or a write failed: nothing more is written then, the marker neither.
bool shift_object_list(std::FILE *input, std::FILE *output, word offset);

#endif
