// System16 GCS: dot-keyword blocks from ".game" to ".end".
#include "readers/interpreter.h"
#include "readers/readers.h"

namespace quern {

bool identify_system16(const IdentifyLines& lines) {
  for (const std::string& line : lines) {
    if (std::string_view(line).starts_with(".game")) return true;
  }
  return false;
}

// Placeholder until the reader lands: reads nothing.
int load_system16(DatFile& dat, const LoadOptions& options, Console& out) {
  Interpreter in(dat, options, out);
  return in.end_of_file();
}

}  // namespace quern
