// RomCenter Data: one 0xAC-separated game line per ROM.
#include "readers/interpreter.h"
#include "readers/readers.h"

namespace quern {

bool identify_romcenter(const IdentifyLines& lines) {
  for (const std::string& line : lines) {
    if (std::string_view(line).starts_with("[CREDITS]")) return true;
  }
  return false;
}

// Placeholder until the reader lands: reads nothing.
int load_romcenter(DatFile& dat, const LoadOptions& options, Console& out) {
  Interpreter in(dat, options, out);
  return in.end_of_file();
}

}  // namespace quern
