// Sparcade RAT File: "path:" games, an "ext:" extension, one ROM per line.
#include "readers/interpreter.h"
#include "readers/readers.h"

namespace quern {

bool identify_sparcade_rat(const IdentifyLines& lines) {
  for (const std::string& line : lines) {
    if (std::string_view(line).starts_with("path:")) return true;
  }
  return false;
}

// Placeholder until the reader lands: reads nothing.
int load_sparcade_rat(DatFile& dat, const LoadOptions& options, Console& out) {
  Interpreter in(dat, options, out);
  return in.end_of_file();
}

}  // namespace quern
