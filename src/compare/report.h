#pragma once

#include <span>
#include <string>

#include "compare/differences.h"
#include "dat/console.h"
#include "dat/records.h"

namespace quern {

// Appends a difference's report object, without indent or separator.
void append_report_object(std::string& out, const DatFile& first, const DatFile& second, const Difference& d);

// Appends the fixdat body of a game of the second datfile: its
// description, then the ROMs and disks given (sorted indices), or with
// whole its details and all its ROMs, disks and samples but the nodump
// ones, then the end tag. replaced counts the texts that held characters
// XML cannot hold.
void append_fixdat_body(std::string& out, const DatFile& second, RecordIndex game, std::span<const RecordIndex> roms,
                        std::span<const RecordIndex> disks, int& replaced, bool whole = false);

// Whether a game of the second datfile the first lacks has anything to
// fetch: a ROM or a disk that is not nodump.
bool fixdat_has_something(const DatFile& second, RecordIndex game);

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
