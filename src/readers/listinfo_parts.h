#pragma once

#include <string>
#include <string_view>

#include "dat/console.h"
#include "dat/dat_format.h"
#include "dat/records.h"
#include "readers/parts.h"

namespace quern {

// Loads a file of Listinfo blocks, each line read by read_line, in parts
// read on several threads at once, giving the records, their order and the
// counters that one pass gives. A part ends after a line whose first
// character that is not a blank is ")", which must commit the entry.
// Returns false, having read nothing, for a datfile that is not worth
// splitting or cannot be: a game filter, one thread, a small file, a
// packed file or anything that cannot be read by position. Otherwise
// result is the load's.
bool load_in_parts(DatFile& dat, const LoadOptions& options, Console& out, StatementLine read_line, int& result);

// Reads dat, which can be read in parts, in count parts (count >= 1),
// however small it is; the load's result.
int load_parts(DatFile& dat, const LoadOptions& options, Console& out, StatementLine read_line, unsigned count);

}  // namespace quern
