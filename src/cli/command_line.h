#pragma once

#include <string>
#include <vector>

#include "cli/conversion.h"
#include "dat/console.h"

namespace quern {

// What the command line asked for. Values are kept whole, whatever their length.
struct CommandLine {
  std::string game_filter;
  int clones = 0;
  std::string output_path;
  std::string open_mode;  // "w" or "a"; empty until -o or -a
  std::string format_name;  // upper-cased
  int sort = 0;
  std::string fixdat_path;  // -m: what the first datfile lacks, as a datfile
  std::string report_path;  // -j: the comparison as JSON
  std::vector<std::string> datfiles;
  int usage_errors = 0;
  RecordsAtEnd records_at_end = RecordsAtEnd::freed;  // set by the program, never by an option
};

// Parses args (without the program name) in the manner of POSIX getopt with
// "g:co:a:f:sm:j:": parsing stops at the first argument not starting with
// "-" and after "--". Bad options are reported on errors, and so are a long
// option, an option after the datfiles, -m or -j given twice or with one
// datfile, one line each. No global state.
CommandLine parse_command_line(const std::vector<std::string>& args, std::FILE* errors);

// "--help" or "--version" as the first argument asks for that alone; anywhere
// else they are bad options like any other, so older command lines keep their meaning.
enum class Request { run, help, version };
Request first_argument_request(const std::vector<std::string>& args);

void print_banner(Console& out);
void print_version(Console& out);  // the banner's version line alone
void print_usage(Console& out);
// What --help adds after the usage texts: the options for comparisons and
// the output format names.
void print_help_more(Console& out);

// Fills in the open mode and default output name, then runs the conversion
// or the comparison. Returns the exit status.
int run_command(CommandLine command, Console& out);

}  // namespace quern
