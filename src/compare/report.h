#pragma once

#include <string>

#include "compare/differences.h"
#include "dat/console.h"
#include "dat/records.h"

namespace quern {

// Writes the JSON report of a comparison to path, atomically. Returns 0
// when it was written, 1 otherwise (the reason is printed).
int write_json_report(const DatFile& first, const DatFile& second, const ComparisonReport& report,
                      const std::string& path, Console& out);

// Writes the fixdat: a Logiqx datfile of what the first datfile lacks
// against the second. Returns 0 when it was written, 1 otherwise.
int write_fixdat(const DatFile& first, const DatFile& second, const ComparisonReport& report,
                 const std::string& path, Console& out);

// "Summary: ..." on the console, from the report's counts.
void print_comparison_summary(const DatFile& first, const DatFile& second, const ComparisonReport& report,
                              Console& out);

}  // namespace quern
