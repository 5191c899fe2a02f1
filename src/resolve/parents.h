#pragma once

#include <string_view>

#include "dat/console.h"
#include "dat/records.h"

namespace quern {

// Links clones to their parents, copies parent descriptions, spreads the
// neogeo mark and counts parents. Returns the number of clones whose parent
// is missing (each reported on out). Threads: how many it may use, 0 for
// worker_threads(); every count gives the same results.
int resolve_parents(DatFile& dat, std::string_view game_filter, Console& out, unsigned threads = 0);

}  // namespace quern
