#pragma once

#include <span>
#include <string>

#include "dat/console.h"
#include "dat/dat_format.h"

namespace quern {

// Reads the first ten lines of path and asks every format of registry.
// A format with flags afterwards means exactly one format recognised it.
void identify_dat(DatFile& dat, const std::string& path, std::span<const DatFormat> registry, Console& out);

// The same, with the program's format registry.
void identify_dat(DatFile& dat, const std::string& path, Console& out);

// Opens dat.path (once: the load reads the same input again) and reads its
// first ten lines; false when it cannot be opened.
bool read_identify_lines(DatFile& dat, IdentifyLines& lines);

}  // namespace quern
