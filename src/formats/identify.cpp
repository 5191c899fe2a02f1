#include "formats/identify.h"

#include <sys/stat.h>

#include "formats/format_registry.h"
#include "dat/dat_input.h"
#include "dat/line_reader.h"
#include "dat/text.h"
#include "readers/readers.h"

namespace quern {

bool read_identify_lines(DatFile& dat, IdentifyLines& lines) {
  LineReader reader(dat, LineReader::FirstLines{});
  if (!reader) {
    return false;
  }
  // A file with fewer lines leaves the remaining entries empty, so identify functions can index
  // any of them.
  for (std::string& line : lines) {
    line.clear();
  }
  std::string_view line;
  for (size_t i = 0; i < lines.size() && reader.next(line); ++i) {
    lines[i].assign(line);
  }
  return true;
}

namespace {

// A folder is a collection of ROMs, when the registry reads those.
bool identify_rom_folder(DatFile& dat, std::span<const DatFormat> registry) {
  struct stat info;
  if (stat(dat.path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return false;
  }
  for (const DatFormat& format : registry) {
    if (format.read.one_pass == load_rom_folder) {
      dat.format = &format;
      dat.rom_folder = true;
      return true;
    }
  }
  return false;
}

}  // namespace

void identify_dat(DatFile& dat, const std::string& path, std::span<const DatFormat> registry, Console& out) {
  dat = DatFile();
  dat.path = path;
  if (identify_rom_folder(dat, registry)) {
    return;
  }
  IdentifyLines lines;
  if (!read_identify_lines(dat, lines)) {
    report_open_failure(dat, out);
    return;
  }
  if (report_input_failure(dat, out)) {
    return;  // a damaged archive, or one that does not hold exactly one file
  }
  int matches = 0;
  std::string matching;  // the descriptions of the formats that recognise it
  for (const DatFormat& format : registry) {
    if (format.identify(lines)) {
      append_text(matching, matching.empty() ? "" : ", ", format.description);
      dat.format = &format;
      ++matches;
    }
  }
  if (matches != 1 && dat.input->packed()) {
    // an archive of several files whose first is not a datfile says so
    dat.input->skip_rest();
    if (report_input_failure(dat, out)) {
      dat.format = &k_no_format;
      return;
    }
  }
  if (matches == 0) {
    out.print(cat("Can't identify type for '", path, "'\n"));
    std::string known;
    for (const DatFormat& format : registry) {
      if (format.read.one_pass == load_rom_folder) continue;  // told by being a folder, not by lines
      append_text(known, known.empty() ? "" : ", ", format.description);
    }
    print_reason(path, cat("no known format recognises its first ten lines; formats: ", known), out);
  } else if (matches > 1) {
    out.print(cat("Can't identify type for '", path, "'. Matches more than one type.\n"));
    print_reason(path, cat("its first ten lines match more than one format: ", matching), out);
    dat.format = &k_no_format;
  }
}

void identify_dat(DatFile& dat, const std::string& path, Console& out) {
  identify_dat(dat, path, format_registry(), out);
}

}  // namespace quern
