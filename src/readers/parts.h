#pragma once

#include <cstddef>
#include <vector>

#include "dat/records.h"

namespace quern {

// What the readers that read a file in parts share: whether a datfile can
// be, into how many parts, and the placing of the parts' records.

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

// The records a part after the first read on its own, and where they go
// in the datfile.
struct PartRecords {
  DatFile records;
  size_t first_game = 0;
  size_t first_rom = 0;
  size_t first_sample = 0;
  size_t first_name = 0;
  size_t first_details = 0;
  size_t first_disk = 0;
  bool placed = false;
};

// Puts the records of parts (the parts after the first, in file order)
// behind dat's, which holds the first part's, their links shifted, and
// adds their counters to dat's. The parts are left without records. Under
// FORMAT_HASHES the ROMs' details, the games' details and the disks are
// placed too: each part's ROM details must be as many as its ROMs.
void place_parts(DatFile& dat, const std::vector<PartRecords*>& parts);

}  // namespace quern
