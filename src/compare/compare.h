#pragma once

#include <string>
#include <string_view>

#include "dat/console.h"
#include "dat/records.h"

namespace quern {

// The outputs written beside the log when asked for; empty paths for none.
struct ComparisonOutputs {
  std::string fixdat_path;
  std::string report_path;
  bool any() const { return !fixdat_path.empty() || !report_path.empty(); }
};

// Loads both datfiles, compares them game by game and writes the difference
// log to log_path (open_mode "w" or "a"), then the fixdat and the report
// asked for and a summary line. Returns the exit status.
int compare_datfiles(const std::string& first_path, const std::string& second_path, const LoadOptions& options,
                     const std::string& log_path, std::string_view open_mode, Console& out,
                     const ComparisonOutputs& outputs = {});

// "quern: no game named <name> in <path>" when a game filter selected nothing.
void report_unselected_game(const DatFile& dat, const LoadOptions& options, Console& out);

}  // namespace quern
