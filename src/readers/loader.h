// The one load every format goes through, shaped by its reader's hooks.
#pragma once

#include "dat/console.h"
#include "dat/dat_format.h"
#include "dat/records.h"

namespace quern {

// Loads dat with its format's reader hooks: in parts where the reader can and the
// file is worth it, otherwise in one pass; a classic reader's one pass
// opens the input, runs its line loop (or its statements on every line)
// and ends the load here. Returns the load's result: 0, or 1 after the
// messages saying why. The pipeline resolves the parents afterwards.
int load_dat(DatFile& dat, const LoadOptions& options, Console& out);

}  // namespace quern
