// JAS Romlist: blocks of title, "Directory" line and fixed-column ROM lines.
#include "readers/interpreter.h"
#include "readers/readers.h"

namespace quern {

bool identify_jas(const IdentifyLines& lines) {
  return std::string_view(lines[2]).starts_with("Directory");
}

// Placeholder until the reader lands: reads nothing.
int load_jas(DatFile& dat, const LoadOptions& options, Console& out) {
  Interpreter in(dat, options, out);
  return in.end_of_file();
}

}  // namespace quern
