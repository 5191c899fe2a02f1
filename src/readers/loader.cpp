/*
 * Chooses how a datfile is read by which hooks its reader sets, trying parts before one pass.
 */
#include "readers/loader.h"

#include <string>
#include <string_view>

#include "dat/line_reader.h"
#include "readers/interpreter.h"
#include "readers/listinfo_parts.h"

namespace quern {

int load_dat(DatFile& dat, const LoadOptions& options, Console& out) {
  const DatReader& reader = dat.format->read;
  int result = 0;
  if (reader.one_pass != nullptr) {
    if (reader.in_parts != nullptr && reader.in_parts(dat, options, out, result)) {
      return result;
    }
    return reader.one_pass(dat, options, out);
  }
  // A line_loop can carry state from one line to the next, so only per-line statements are split
  // here.
  if (reader.statements != nullptr && load_in_parts(dat, options, out, reader.statements, result)) {
    return result;
  }
  Interpreter in(dat, options, out);
  LineReader lines(dat);
  if (!lines) {
    return in.open_failed();
  }
  if (reader.line_loop != nullptr) {
    reader.line_loop(in, lines);
  } else {
    std::string scratch;
    for (std::string_view line; lines.next(line);) {
      // A reader with neither one_pass nor line_loop must set statements, as no null test guards
      // this call.
      reader.statements(in, line, scratch);
    }
  }
  return in.end_of_file();
}

}  // namespace quern
