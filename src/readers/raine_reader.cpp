// RAINE Gameinfo: Listinfo-like blocks after an "emulator (" block.
#include "readers/interpreter.h"
#include "readers/readers.h"

namespace quern {

bool identify_raine(const IdentifyLines& lines) {
  return lines[0] == "emulator (" && lines[1].find("name \"Raine\"") != std::string::npos;
}

// Placeholder until the reader lands: reads nothing.
int load_raine(DatFile& dat, const LoadOptions& options, Console& out) {
  Interpreter in(dat, options, out);
  return in.end_of_file();
}

}  // namespace quern
