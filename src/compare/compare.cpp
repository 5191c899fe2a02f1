#include "compare/compare.h"

#include <algorithm>
#include <exception>
#include <future>
#include <system_error>
#include <utility>

#include "compare/comparison.h"
#include "compare/report.h"
#include "formats/identify.h"
#include "dat/output_file.h"
#include "dat/parents.h"
#include "dat/text.h"
#include "dat/threads.h"
#include "scan/within_folder.h"
#include "writers/save_messages.h"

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
  out.print_from(first_out);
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
  out.print_from(second_out);
  if (second_failure != nullptr) {
    std::rethrow_exception(second_failure);
  }
  return second_errors;
}

// Writes the fixdat and the report, each on its own, so that one that
// fails leaves the other as it is; the report on a thread of its own while
// the fixdat is written here, its messages printed after the fixdat's.
// Returns 1 when either failed.
int write_outputs(const DatFile& first, const DatFile& second, const ComparisonReport& report,
                  const ComparisonOutputs& outputs, Console& out) {
  const bool fixdat = !outputs.fixdat_path.empty();
  const bool json = !outputs.report_path.empty();
  Console report_out;
  std::future<int> report_written;
  if (fixdat && json) {
    try {
      report_written = std::async(std::launch::async, [&] {
        return write_json_report(first, second, report, outputs.report_path, report_out);
      });
    } catch (const std::system_error&) {
      // no thread to be had: one after the other
    }
  }
  int status = 0;
  std::exception_ptr fixdat_failure;
  try {
    if (fixdat && write_fixdat(first, second, report, outputs.fixdat_path, out) != 0) status = 1;
  } catch (...) {
    fixdat_failure = std::current_exception();
  }
  if (report_written.valid()) {
    const int report_status = report_written.get();  // after the wait, whatever the fixdat did
    out.print_from(report_out);
    if (report_status != 0) status = 1;
  } else if (json && fixdat_failure == nullptr && write_json_report(first, second, report, outputs.report_path, out) != 0) {
    status = 1;
  }
  if (fixdat_failure != nullptr) std::rethrow_exception(fixdat_failure);
  return status;
}

}  // namespace

void report_unselected_game(const DatFile& dat, const LoadOptions& options, Console& out) {
  if (!options.game_filter.empty() && dat.game_count == 0) {
    out.reason(cat("no game named ", options.game_filter, " in ", dat.path));
  }
}

int compare_datfiles(const std::string& first_path, const std::string& second_path, const LoadOptions& options,
                     const std::string& log_path, std::string_view open_mode, Console& out,
                     const ComparisonOutputs& outputs) {
  DatFile first;
  DatFile second;
  identify_dat(first, first_path, out);
  identify_dat(second, second_path, out);
  if (first.format_flags == 0 || second.format_flags == 0) {
    return 1;  // identification has said why
  }
  // an output that would be scanned, or could never take its place, is refused before the loads
  for (const std::string* path : {&log_path, &outputs.fixdat_path, &outputs.report_path}) {
    if (path->empty()) continue;
    if (refuse_output_within(*path, first, out) || refuse_output_within(*path, second, out)) return 1;
    if (!output_may_be_opened(*path, out)) return 1;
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
  report_unselected_game(first, options, out);
  report_unselected_game(second, options, out);

  OutputFile log;
  if (!log.open(log_path, open_mode, {first_path, second_path}, out)) {
    return 1;
  }
  ComparisonReport report;
  report.report_texts = !outputs.report_path.empty();
  report.fixdat = !outputs.fixdat_path.empty();
  int64_t differences =
      compare_loaded_dats(first, second, log, worker_threads(), out, outputs.any() ? &report : nullptr);
  if (!log.close()) {
    print_write_error(log_path, log.error(), out);
    return 1;
  }
  if (differences != 0) {
    out.print(cat("Comparison complete. ", differences, " differences reported in ", log_path, "\n"));
  } else {
    out.print("Comparison complete. No differences found.\n");
  }
  const int status = write_outputs(first, second, report, outputs, out);
  if (outputs.any()) {
    print_comparison_summary(first, second, report, out);
  }
  report = ComparisonReport();  // its records point into the datfiles
  leave_records_to_exit(first);
  leave_records_to_exit(second);
  return status;
}

}  // namespace quern
