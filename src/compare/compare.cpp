#include "compare/compare.h"

#include "compare/comparison.h"
#include "formats/identify.h"
#include "dat/output_file.h"
#include "dat/parents.h"
#include "dat/text.h"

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
  sort_games(dat);
  return 0;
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
  if (int errors = load_sorted(first, options, out); errors != 0) {
    return load_failure_status(errors);
  }
  if (int errors = load_sorted(second, options, out); errors != 0) {
    return load_failure_status(errors);
  }

  OutputFile log;
  if (!log.open(log_path, open_mode, {first_path, second_path}, out)) {
    return 1;
  }
  int64_t differences = compare_loaded_dats(first, second, log.buffer(), out, [&log] { log.flush_if_full(); });
  if (!log.close()) {
    out.print(cat("Error writing ", log_path, "\n"));
    return 1;
  }
  if (differences != 0) {
    out.print(cat("Comparison complete. ", differences, " differences reported in ", log_path, "\n"));
  } else {
    out.print("Comparison complete. No differences found.\n");
  }
  return 0;
}

}  // namespace quern
