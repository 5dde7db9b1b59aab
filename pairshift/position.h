// The position file: an X word and a Y word, 4 bytes in all.
#ifndef PAIRSHIFT_POSITION_H
#define PAIRSHIFT_POSITION_H

#include <cstdio>

// Moves the position by 160 on X and 112 on Y, forward or back (never below
// zero), and writes the 4 bytes. Returns false when the input held fewer
// than 4 bytes, the missing ones counted as -1, or when a read failed:
// nothing is written after that.
bool shift_position(std::FILE *input, std::FILE *output, bool forward);

#endif
