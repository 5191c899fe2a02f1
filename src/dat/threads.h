#pragma once

namespace quern {

// How many threads a load or a writer may use: QUERN_THREADS when it is set
// to a number from 1 to 64, otherwise the processors this process may run
// on, at most eight (past that the disk and memory bandwidth are the limit).
unsigned worker_threads();

}  // namespace quern
