#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dat/console.h"
#include "dat/dat_format.h"
#include "dat/records.h"

namespace quern::testing {

// A fresh directory under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }
  std::string file(std::string_view name) const { return m_path + "/" + std::string(name); }
  // Writes content to name in this directory and returns its path.
  std::string write(std::string_view name, std::string_view content) const;

 private:
  std::string m_path;
};

void write_file(const std::string& path, std::string_view content);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// The names in a directory, sorted.
std::vector<std::string> listing(const std::string& dir);

// tests/data/<name>
std::string data_path(std::string_view name);
// ../shared/realdats/<name> beside the repository; empty when it is absent.
std::string realdat_path(std::string_view name);
// Why a test whose real datfile is absent is skipped.
std::string realdat_missing(std::string_view name);

struct Loaded {
  DatFile dat;
  int result = 0;        // the load's result; -1 when identification failed
  std::string messages;  // everything printed
};

// For datfiles a test builds by hand: a format with this description and
// these flags, and nothing to load or save. The same arguments give the same
// format, which lives as long as the tests do.
const DatFormat& format_with(std::string_view description, uint32_t flags);
// The registry's format of that description (k_no_format, and a failure,
// when there is none).
const DatFormat& registry_format(std::string_view description);

// Identifies text through the format registry and loads it.
Loaded load_text(std::string_view text, const LoadOptions& options = {});
// Loads text with one format directly, bypassing identification.
Loaded load_as(const DatFormat& format, std::string_view text, const LoadOptions& options = {});
// The same for a file that exists already.
Loaded load_file(const std::string& path, const LoadOptions& options = {});

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the built quern with args in directory cwd.
RunResult run_quern(const std::vector<std::string>& args, const std::string& cwd);
// Runs a /bin/sh script in directory cwd; "$QUERN" in it names the built quern.
RunResult run_shell(const std::string& script, const std::string& cwd);

// A loaded datfile as text, one line per record, for whole comparisons:
//   game name|description|cloneof|romof|sampleof|flags
//     rom name|merge|size|crc        (then "      alt name=size" per name-set entry)
//     sample name
std::string dump_dat(const DatFile& dat);

// Everything a load leaves that a writer or a comparison may read: the
// records (dump_dat), each game's parent description, the counters, the
// load's result and its messages.
std::string loaded_state(const DatFile& dat, int result, const std::string& messages);
// That state after loading path in one pass, as the program does a small file.
std::string loaded_in_one_pass(const std::string& path);

// What a datfile read from XML carries beyond dump_dat, as text:
//   header name=text
//   game name
//     year year|manufacturer
//     rom name|md5|sha1|status
//     disk name|merge|md5|sha1|status
// Games with none of it show no lines.
std::string dump_details(const DatFile& dat);

// The summary block quern prints for a loaded datfile without resources;
// games is the text after "Games:", such as "3 (1 parents, 1 clones, 1 other)".
std::string summary(const std::string& path, std::string_view type, std::string_view games, int roms,
                    int samples = 0);

// The counters loaded_text shows after the records: the games and the
// ROMs, and between them the clones, or the clones and the parents.
enum class Counted { games_and_roms, clones, clones_and_parents };

// A load's records and counters as one text: dump_dat, then the line
// "games G roms R", with "clones C" or "clones C parents P" after the games
// as counted says.
std::string loaded_text(const Loaded& loaded, Counted counted = Counted::games_and_roms);

// A load with a game filter and what it leaves.
struct FilterCase {
  const char* label;
  const char* filter;
  int clones;
  std::string loaded;    // loaded_text
  std::string messages;  // everything printed
};

// Loads text with each case's filter and clones flag, as format or, when
// format is null, as identification finds it, and expects the load to
// succeed with the case's loaded_text and messages.
void expect_filter_cases(std::string_view text, Counted counted, std::span<const FilterCase> cases,
                         const DatFormat* format = nullptr);

// One line put at a place among otherwise empty identification lines.
struct IdentifyCase {
  const char* label;
  size_t line;
  std::string text;
  bool recognised;
};

// Asks identify about each case and expects its answer.
void expect_identify_cases(IdentifyFn identify, std::span<const IdentifyCase> cases);

// The banner quern prints first.
std::string banner();

}  // namespace quern::testing
