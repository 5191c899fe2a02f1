#include "compare/compare.h"

#include <algorithm>
#include <exception>
#include <future>
#include <system_error>
#include <utility>

#include "compare/comparison.h"
#include "formats/identify.h"
#include "dat/output_file.h"
#include "dat/parents.h"
#include "dat/text.h"
#include "dat/threads.h"

namespace quern {

namespace {

// A load's error count as an exit status that cannot wrap round to 0.
int load_failure_status(int errors) {
  if (errors < 0) return 1;
  return errors > 255 ? 255 : errors;
}

// Loads, summarises and sorts one datfile; returns the load's error count.
int load_sorted(DatFile& dat, const LoadOptions& options, Console& out) {
  int errors = dat.load(dat, options, out);
  if (errors != 0) {
    return errors;
  }
  print_summary(dat, out);
  sort_games(dat, options.threads);
  return 0;
}

// Loads both datfiles, the second on a thread of its own while the first
// loads here, each printing into a console of its own. The consoles are then
// printed as one pass after the other prints: the first's messages, and the
// second's only when the first loaded, since one pass stops there. Exhausted
// memory in either load reaches the caller after the messages printed
// before it. Returns the error count of the first load that failed.
int load_both(DatFile& first, DatFile& second, const LoadOptions& all_threads, Console& out) {
  // the two loads share the threads: each reading on all of them is slower
  LoadOptions options = all_threads;
  options.threads = std::max(1u, worker_threads() / 2);
  Console first_out;
  Console second_out;
  std::future<int> second_load;
  try {
    second_load = std::async(std::launch::async, [&] { return load_sorted(second, options, second_out); });
  } catch (const std::system_error&) {
    // no thread to be had: one pass, as on one processor
    if (int errors = load_sorted(first, options, out); errors != 0) return errors;
    return load_sorted(second, options, out);
  }
  int first_errors = 0;
  std::exception_ptr first_failure;
  try {
    first_errors = load_sorted(first, options, first_out);
  } catch (...) {
    first_failure = std::current_exception();
  }
  second_load.wait();
  out.print(first_out.text());
  if (first_failure != nullptr) {
    std::rethrow_exception(first_failure);
  }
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
  out.print(second_out.text());
  if (second_failure != nullptr) {
    std::rethrow_exception(second_failure);
  }
  return second_errors;
}

}  // namespace

int compare_datfiles(const std::string& first_path, const std::string& second_path, const LoadOptions& options,
                     const std::string& log_path, std::string_view open_mode, Console& out) {
  DatFile first;
  DatFile second;
  identify_dat(first, first_path, out);
  identify_dat(second, second_path, out);
  if (first.format_flags == 0 || second.format_flags == 0) {
    return 1;  // identification has said why
  }
  if (!output_may_be_opened(log_path, out)) {
    return 1;
  }
  if (worker_threads() == 1) {
    if (int errors = load_sorted(first, options, out); errors != 0) {
      return load_failure_status(errors);
    }
    if (int errors = load_sorted(second, options, out); errors != 0) {
      return load_failure_status(errors);
    }
  } else if (int errors = load_both(first, second, options, out); errors != 0) {
    return load_failure_status(errors);
  }

  OutputFile log;
  if (!log.open(log_path, open_mode, {first_path, second_path}, out)) {
    return 1;
  }
  int64_t differences = compare_loaded_dats(first, second, log, worker_threads(), out);
  if (!log.close()) {
    out.print(cat("Error writing ", log_path, "\n"));
    return 1;
  }
  leave_records_to_exit(first);
  leave_records_to_exit(second);
  if (differences != 0) {
    out.print(cat("Comparison complete. ", differences, " differences reported in ", log_path, "\n"));
  } else {
    out.print("Comparison complete. No differences found.\n");
  }
  return 0;
}

}  // namespace quern
