// Just For Fun Text: "###" titles, a "directory name:" header, fixed-column ROM lines.
#include "readers/interpreter.h"
#include "readers/readers.h"

namespace quern {

bool identify_just_for_fun(const IdentifyLines& lines) {
  for (const std::string& line : lines) {
    if (line.find("JUST FOR FUN") != std::string::npos) return true;
  }
  return false;
}

// Placeholder until the reader lands: reads nothing.
int load_just_for_fun(DatFile& dat, const LoadOptions& options, Console& out) {
  Interpreter in(dat, options, out);
  return in.end_of_file();
}

}  // namespace quern
