// The one load every format goes through, shaped by its reader's hooks.
#pragma once

#include "dat/console.h"
#include "dat/dat_format.h"
#include "dat/records.h"

namespace quern {

// Loads dat with the hooks of its format's reader: in parts where the
// reader can and the file is worth it, otherwise in one pass. A classic
// reader's one pass is made here: the input opened, the line loop (or the
// statements on every line) run, the load ended. Returns the load's
// result: 0, or 1 after the messages saying why. The pipeline resolves
// the parents afterwards.
int load_dat(DatFile& dat, const LoadOptions& options, Console& out);

}  // namespace quern
