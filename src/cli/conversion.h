#pragma once

#include <string>
#include <string_view>

#include "dat/console.h"
#include "dat/dat_format.h"
#include "dat/records.h"

namespace quern {

// Identifies, loads, summarises, optionally sorts and writes one datfile.
// format_name is upper-case, empty when no format was asked for. Returns the
// exit status: 0 when the output was written, 1 on any failure.
// The format a loaded datfile is written in; filtered when -g was given.
const DatFormat& choose_output_format(const DatFile& dat, bool filtered, std::string_view format_name);

// "quern: unknown format ..." when format_name is set and names no format.
void report_unknown_format(std::string_view format_name, const DatFormat& chosen, Console& out);

// What becomes of the records once the output is written. A program about
// to exit leaves them to the exit, which takes the memory back at once
// instead of block by block.
enum class RecordsAtEnd { freed, left_to_exit };

int run_conversion(const std::string& path, const LoadOptions& options, const std::string& output_path,
                   std::string_view open_mode, std::string_view format_name, int sort, Console& out,
                   RecordsAtEnd records = RecordsAtEnd::freed);

}  // namespace quern
