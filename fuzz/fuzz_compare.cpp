// Two datfiles compared. Each side is loaded by the reader its byte picks
// (see fuzz_readers.cpp), or, for a byte past the last reader, through
// identification; when both go through identification the whole comparison
// runs as the program runs it, log file and all. Which of the two modes
// runs follows from the two formats, so both are reached.
//
// Input: two reader bytes, one option byte (see take_options), then the
// first file, a k_split line and the second file.
#include "compare/compare.h"
#include "compare/comparison.h"
#include "compare/report.h"
#include "dat/dat_format.h"
#include "formats/identify.h"
#include "pipeline/pipeline.h"
#include "resolve/sort.h"
#include "fuzz_support.h"

using namespace quern;

namespace {

bool load_side(uint8_t reader, const fuzzing::ScratchFile& file, DatFile& dat, const LoadOptions& options,
               Console& out) {
  int result = 0;
  if (reader % (fuzzing::reader_count() + 1) < fuzzing::reader_count()) {
    result = fuzzing::load_as(fuzzing::reader_format(reader % (fuzzing::reader_count() + 1)), dat, file.path(),
                              options, out);
  } else {
    identify_dat(dat, file.path(), out);
    result = dat.format->flags != 0 ? load_resolved(dat, options, out) : 1;
  }
  if (result != 0) {
    return false;
  }
  fuzzing::check_links(dat);
  sort_games(dat);
  return true;
}

// ROMs that alternative-name mode cannot match under any name: no used
// name slot (the used slots are the leading non-empty names).
int nameless_roms(const DatFile& dat) {
  int nameless = 0;
  for (const GameRecord& game : dat.games) {
    for (RecordIndex i = game.roms; i != k_none; i = dat.roms[i].next) {
      const size_t rom = static_cast<size_t>(i);
      if (rom >= dat.name_sets.size() || dat.name_sets[rom].count == 0 ||
          names_of(dat, dat.name_sets[rom])[0].name.empty()) {
        ++nameless;
      }
    }
  }
  return nameless;
}

// A datfile compared with itself differs nowhere, except that in
// alternative-name mode a ROM without a name is missing on both sides.
void check_self_comparison(const DatFile& dat) {
  std::string log;
  Console out;
  const int differences = compare_loaded_dats(dat, dat, log, out);
  const int expected = (dat.format->flags & FORMAT_NAME_SETS) != 0 ? 2 * nameless_roms(dat) : 0;
  if (differences != expected) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::ScratchFile first_file("compare-1");
  static const fuzzing::ScratchFile second_file("compare-2");
  static const fuzzing::ScratchFile log_file("compare-log");
  static const fuzzing::ScratchFile fixdat_file("compare-fixdat");
  static const fuzzing::ScratchFile report_file("compare-report");
  std::string_view rest = fuzzing::as_text(data, size);
  const uint8_t first_reader = fuzzing::take_byte(rest);
  const uint8_t second_reader = fuzzing::take_byte(rest);
  const LoadOptions options = fuzzing::take_options(rest);
  std::string_view first_text;
  std::string_view second_text;
  fuzzing::split_input(rest, first_text, second_text);
  first_file.write(first_text);
  second_file.write(second_text);

  Console out;
  const size_t identify = fuzzing::reader_count();
  if (first_reader % (identify + 1) == identify && second_reader % (identify + 1) == identify) {
    compare_datfiles(first_file.path(), second_file.path(), options, log_file.path(), "w", out,
                     ComparisonOutputs{fixdat_file.path(), report_file.path()});
    return 0;
  }
  DatFile first;
  DatFile second;
  if (load_side(first_reader, first_file, first, options, out) &&
      load_side(second_reader, second_file, second, options, out)) {
    std::string log;
    compare_loaded_dats(first, second, log, out);
    // the records beside the log, on the walk in ranges, and the outputs made of them
    OutputFile ranged_log;
    if (ranged_log.open(log_file.path(), "w", {}, out)) {
      ComparisonReport report;
      report.report_texts = true;
      report.fixdat = true;
      compare_loaded_dats(first, second, ranged_log, 4, out, &report);
      ranged_log.close();
      write_fixdat(first, second, report, fixdat_file.path(), out);
      write_json_report(first, second, report, report_file.path(), out);
    }
    check_self_comparison(first);
    check_self_comparison(second);
  }
  return 0;
}
