// Shark Listinfo: Listinfo blocks whose ROM statements may give several
// name/size pairs for one ROM, kept as its alternative names. Values sit at
// fixed positions; ROM statements are read lower-cased. There are no
// parent, ROM-set, resource or sample statements.
#include "dat/text.h"
#include "readers/interpreter.h"
#include "readers/readers.h"

namespace quern {

bool identify_shark(const IdentifyLines& lines) {
  // the emulator name is compared without its last letter
  return std::string_view(lines[0]).starts_with("emulator ( \"Shar");
}

void shark_statements(Interpreter& in, std::string_view line, std::string& lower) {
  std::string_view statement = skip_blanks(line);
  size_t pos = 0;  // where the ")" test looks; a ROM statement moves it
  if (statement.starts_with("name")) {
    in.set_name(fixed_value(statement, 4));
    return;
  }
  if (statement.starts_with("description")) {
    in.set_description(unquoted_description(fixed_value(statement, 11)));
    return;
  }
  if (statement.starts_with("rom (")) {
    lower.assign(statement);
    lower_in_place(lower);
    statement = lower;
    pos = in.rom_statement(statement, 0);
  }
  if (pos < statement.size() && statement[pos] == ')') {
    in.commit();
  }
}

}  // namespace quern
