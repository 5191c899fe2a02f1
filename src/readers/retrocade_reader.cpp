// Retrocade Romlist: "Game:" lines, ROM lines indented by two blanks.
#include "readers/interpreter.h"
#include "readers/readers.h"

namespace quern {

bool identify_retrocade(const IdentifyLines& lines) {
  return std::string_view(lines[0]).starts_with("Game:");
}

// Placeholder until the reader lands: reads nothing.
int load_retrocade(DatFile& dat, const LoadOptions& options, Console& out) {
  Interpreter in(dat, options, out);
  return in.end_of_file();
}

}  // namespace quern
