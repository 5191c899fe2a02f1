// The column every datfile goes down, in this order, each step in one file:
//   identify  formats/identify.cpp  which format the file is in
//   load      readers/loader.cpp    its games, ROMs and samples, read by the format's hooks
//   resolve   resolve/parents.cpp   clones linked to their parents
//   summary   resolve/summary.cpp   the counts printed
//   sort      resolve/sort.cpp      the games by name, when asked for
// The conversion and the comparison both go through here, so the threads
// each step may use are chosen here and nowhere else.
#pragma once

#include <string>

#include "dat/console.h"
#include "dat/records.h"

namespace quern {

// Identifies path into dat; false when no format recognised it, or more
// than one (identification has said why).
bool identify_input(DatFile& dat, const std::string& path, Console& out);

// Loads an identified dat and resolves its parents. Returns the load's
// error count, or else the number of clones whose parent is missing.
int load_resolved(DatFile& dat, const LoadOptions& options, Console& out);

enum class Sorting { as_read, by_name };

// load_resolved, then the summary and, by_name, the sort. Returns the error
// count of load_resolved; the summary and sort follow only when it is 0.
int load_input(DatFile& dat, const LoadOptions& options, Sorting sorting, Console& out);

// load_input on both datfiles, sorted by name: the second on a thread of
// its own while the first loads here, each printing into a console of its
// own, when there is more than one thread. The consoles are then printed as
// one pass after the other prints: the first's messages, and the second's
// only when the first loaded, since one pass stops there. Exhausted memory
// in either load reaches the caller after the messages printed before it.
// Returns the error count of the first load that failed.
int load_both_sorted(DatFile& first, DatFile& second, const LoadOptions& options, Console& out);

}  // namespace quern
