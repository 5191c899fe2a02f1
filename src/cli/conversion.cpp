#include "cli/conversion.h"

#include <algorithm>
#include <vector>

#include "compare/compare.h"

#include "dat/dat_format.h"
#include "formats/format_registry.h"
#include "dat/output_file.h"
#include "pipeline/pipeline.h"
#include "dat/text.h"
#include "scan/within_folder.h"

namespace quern {

// Default: the first format written differently from the input. With a
// game filter the input's own writer wins; -f overrides both. In each pass
// the last matching format wins.
const DatFormat& choose_output_format(const DatFile& dat, bool filtered, std::string_view format_name) {
  const DatFormat* chosen = nullptr;
  for (const DatFormat& format : format_registry()) {
    if (format.save != dat.format->save) {
      chosen = &format;
      break;
    }
  }
  if (filtered) {
    for (const DatFormat& format : format_registry()) {
      if (format.save != nullptr && format.save == dat.format->save) chosen = &format;
    }
  }
  if (!format_name.empty()) {
    for (const DatFormat& format : format_registry()) {
      if (format.type_name == format_name) chosen = &format;
    }
  }
  return *chosen;
}

void report_unknown_format(std::string_view format_name, const DatFormat& chosen, Console& out) {
  if (format_name.empty()) return;
  std::vector<std::string_view> known;
  for (const DatFormat& format : format_registry()) {
    if (format.type_name == format_name) return;
    if (!format.type_name.empty()) known.push_back(format.type_name);
  }
  std::sort(known.begin(), known.end());
  known.erase(std::unique(known.begin(), known.end()), known.end());
  std::string names;
  for (std::string_view name : known) append_text(names, names.empty() ? "" : ", ", name);
  out.reason(cat("unknown format ", format_name, "; writing ", chosen.type_name, "; known formats: ", names));
}

int run_conversion(const std::string& path, const LoadOptions& options, const std::string& output_path,
                   std::string_view open_mode, std::string_view format_name, int sort, Console& out,
                   RecordsAtEnd records) {
  DatFile dat;
  if (!identify_input(dat, path, out)) {
    return 1;  // identification has said why
  }
  if ((dat.format->flags & FORMAT_CONVERTIBLE) == 0) {
    out.print(cat(dat.format->description, " does not contain sufficient information for conversion.\n"));
    return 1;
  }
  if (refuse_output_within(output_path, dat, out)) {
    return 1;  // it would be scanned, or change under the scan
  }
  // an output that could never take its place is refused before the load
  if (!output_may_be_opened(output_path, out)) {
    return 1;
  }
  if (load_input(dat, options, sort != 0 ? Sorting::by_name : Sorting::as_read, out) != 0) {
    release_dat(dat);
    return 1;
  }
  report_unselected_game(dat, options, out);
  const DatFormat& output = choose_output_format(dat, !options.game_filter.empty(), format_name);
  report_unknown_format(format_name, output, out);
  int status = output.save->save(dat, output_path, open_mode, out);
  if (records == RecordsAtEnd::left_to_exit) {
    leave_records_to_exit(dat);
  } else {
    release_dat(dat);
  }
  return status == 0 ? 0 : 1;
}

}  // namespace quern
