#pragma once

#include <string>

#include "dat/console.h"
#include "dat/records.h"

namespace quern {

// Whether writing path would put or change a file inside folder (or below
// it): the folder path names, the folder a link at path leads into, or the
// file it leads to. A scan refuses such an output, since it would be
// scanned or change under the scan.
bool output_within_folder(const std::string& path, const std::string& folder);

// When dat is a ROM folder and path an output within it: prints
// "Error opening <path>" and why, and returns true.
bool refuse_output_within(const std::string& path, const DatFile& dat, Console& out);

}  // namespace quern
