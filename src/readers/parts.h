#pragma once

#include "dat/records.h"

namespace quern {

// What the readers that read a file in parts share: whether a datfile can
// be, and into how many parts.

// No game filter, and an input that can be read by position (a regular
// file, not packed) with nothing gone wrong yet.
bool can_load_in_parts(const DatFile& dat, const LoadOptions& options);

// How many parts dat is worth reading in: one per thread the options allow
// (three at least), each of 4 MiB at least; 0 when it is not worth
// splitting or cannot be.
unsigned part_count(const DatFile& dat, const LoadOptions& options);

// After parts ran out of memory (they hold more at once than one pass,
// above all in address space): drops what they made, keeping what
// identification found, so that one pass can read the file again.
void forget_parts(DatFile& dat);

}  // namespace quern
