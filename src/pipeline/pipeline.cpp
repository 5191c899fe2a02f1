/*
 * Takes a datfile from identification through loading, parent resolution, summary and sorting,
 * each stage going on only while the error count is 0. Two datfiles load one after the other when
 * a single thread is allowed, and otherwise at once, the second through std::async. Each
 * concurrent load prints into its own console, which reaches the caller's in first-then-second
 * order.
 */
#include "pipeline/pipeline.h"

#include <algorithm>
#include <exception>
#include <future>
#include <system_error>

#include "formats/identify.h"
#include "parallel/thread_pool.h"
#include "readers/loader.h"
#include "resolve/parents.h"
#include "resolve/sort.h"
#include "resolve/summary.h"

namespace quern {

namespace {

int load_both_on_threads(DatFile& first, DatFile& second, const LoadOptions& all_threads, Console& out) {
  // the two loads share the threads: each reading on all of them is slower
  LoadOptions options = all_threads;
  // Replaces the caller's thread count: with 8 worker threads each load gets 4, with 3 each gets
  // 1.
  options.threads = std::max(1u, worker_threads() / 2);
  Console first_out;
  Console second_out;
  // Declared after the options and consoles the task refers to, so it is destroyed first, and its
  // destructor waits for the task.
  std::future<int> second_load;
  try {
    second_load = std::async(std::launch::async, [&] { return load_input(second, options, Sorting::by_name, second_out); });
  } catch (const std::system_error&) {
    // no thread to be had: one pass, as on one processor
    if (int errors = load_input(first, options, Sorting::by_name, out); errors != 0) return errors;
    return load_input(second, options, Sorting::by_name, out);
  }
  int first_errors = 0;
  std::exception_ptr first_failure;
  try {
    first_errors = load_input(first, options, Sorting::by_name, first_out);
  } catch (...) {
    // Held back so that the first load's messages are printed before the exception leaves.
    first_failure = std::current_exception();
  }
  second_load.wait();
  out.print_from(first_out);
  if (first_failure != nullptr) {
    std::rethrow_exception(first_failure);
  }
  // Returning here drops the second load's messages and any exception its future holds, as if it
  // had never run.
  if (first_errors != 0) {
    return first_errors;
  }
  int second_errors = 0;
  std::exception_ptr second_failure;
  try {
    second_errors = second_load.get();
  } catch (...) {
    second_failure = std::current_exception();
  }
  out.print_from(second_out);
  if (second_failure != nullptr) {
    std::rethrow_exception(second_failure);
  }
  return second_errors;
}

}  // namespace

bool identify_input(DatFile& dat, const std::string& path, Console& out) {
  identify_dat(dat, path, out);
  // A format without flags counts as unidentified.
  return dat.format->flags != 0;
}

int load_resolved(DatFile& dat, const LoadOptions& options, Console& out) {
  if (int errors = load_dat(dat, options, out); errors != 0) {
    return errors;
  }
  // Missing parents count as errors: with 3 of them load_input returns 3, without summary or sort.
  return resolve_parents(dat, options.game_filter, out, options.threads);
}

int load_input(DatFile& dat, const LoadOptions& options, Sorting sorting, Console& out) {
  if (int errors = load_resolved(dat, options, out); errors != 0) {
    return errors;
  }
  print_summary(dat, out);
  if (sorting == Sorting::by_name) {
    sort_games(dat, options.threads);
  }
  return 0;
}

int load_both_sorted(DatFile& first, DatFile& second, const LoadOptions& options, Console& out) {
  if (worker_threads() == 1) {
    if (int errors = load_input(first, options, Sorting::by_name, out); errors != 0) {
      return errors;
    }
    return load_input(second, options, Sorting::by_name, out);
  }
  return load_both_on_threads(first, second, options, out);
}

}  // namespace quern
