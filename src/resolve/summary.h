#pragma once

#include "dat/console.h"
#include "dat/records.h"

namespace quern {

// The counts of a loaded datfile, as printed after every load.
void print_summary(const DatFile& dat, Console& out);

}  // namespace quern
