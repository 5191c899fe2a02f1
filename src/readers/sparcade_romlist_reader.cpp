// Sparcade Romlist: a report after a "-----" line; never chosen by identification.
#include "readers/interpreter.h"
#include "readers/readers.h"

namespace quern {

bool identify_sparcade_romlist(const IdentifyLines& lines) {
  for (const std::string& line : lines) {
    if (line.find("Sparcade") != std::string::npos) return true;
  }
  return false;
}

// Placeholder until the reader lands: reads nothing.
int load_sparcade_romlist(DatFile& dat, const LoadOptions& options, Console& out) {
  Interpreter in(dat, options, out);
  return in.end_of_file();
}

}  // namespace quern
