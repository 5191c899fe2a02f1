// MAME and MESS Listinfo: one block per game, one statement per line. MESS
// files open their blocks with "machine (", which the statements ignore.
// A file with a clrmamepro header block before its first entry is
// ClrMamePro Listinfo, whose header and hashes these two do not keep.
#include "readers/interpreter.h"
#include "readers/readers.h"

namespace quern {

bool identify_mame_listinfo(const IdentifyLines& lines) {
  for (const std::string& text : lines) {
    std::string_view line = text;
    if (line.starts_with("game (") || line.starts_with("resource (")) {
      return true;
    }
    if (line.starts_with("emulator (") || line.starts_with("clrmamepro (")) {
      return false;
    }
  }
  return false;
}

bool identify_mess_listinfo(const IdentifyLines& lines) {
  for (const std::string& text : lines) {
    std::string_view line = text;
    if (line.starts_with("machine (")) {
      return true;
    }
    if (line.starts_with("clrmamepro (")) {
      return false;
    }
  }
  return false;
}

void listinfo_statements(Interpreter& in, std::string_view line, std::string&) { in.listinfo_line(line); }

}  // namespace quern
