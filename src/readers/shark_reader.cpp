// Shark Listinfo: Listinfo blocks whose ROMs carry several name/size pairs.
#include "readers/interpreter.h"
#include "readers/readers.h"

namespace quern {

bool identify_shark(const IdentifyLines& lines) {
  // the emulator name is compared without its last letter
  return std::string_view(lines[0]).starts_with("emulator ( \"Shar");
}

// Placeholder until the reader lands: reads nothing.
int load_shark(DatFile& dat, const LoadOptions& options, Console& out) {
  Interpreter in(dat, options, out);
  return in.end_of_file();
}

}  // namespace quern
