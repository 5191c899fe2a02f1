#pragma once

#include <functional>

namespace quern {

// How many threads a load or a writer may use: QUERN_THREADS when it is set
// to a number from 1 to 64, otherwise the processors this process may run
// on, at most eight (past that the disk and memory bandwidth are the limit).
unsigned worker_threads();

// Runs work(0) ... work(count - 1), each on a thread of its own, work(0) on
// the calling thread; returns when all have ended. Work that gets no thread
// runs on the calling thread. The first exception, in the order of the
// parts, is thrown again once every part has ended.
void run_parts(unsigned count, const std::function<void(unsigned)>& work);

}  // namespace quern
