// Callus Gamelist: "Name:" and "Directory:" lines, tab-indented ROMs, "-" ends a game.
#include "readers/interpreter.h"
#include "readers/readers.h"

namespace quern {

bool identify_callus(const IdentifyLines& lines) {
  return lines[1].find("Callus") != std::string::npos;
}

// Placeholder until the reader lands: reads nothing.
int load_callus(DatFile& dat, const LoadOptions& options, Console& out) {
  Interpreter in(dat, options, out);
  return in.end_of_file();
}

}  // namespace quern
