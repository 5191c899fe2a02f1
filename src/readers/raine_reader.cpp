// RAINE Gameinfo: Listinfo-like blocks after an "emulator (" block. Values
// sit at fixed positions, running to the end of the line with their quotes
// (a description loses its outer ones and its Japanese title). The emulator
// block is never a game: its ")" neither commits nor clears anything.
#include "dat/line_reader.h"
#include "dat/text.h"
#include "readers/interpreter.h"
#include "readers/readers.h"

namespace quern {

namespace {

constexpr std::string_view k_japanese_title = " japanese \"";

std::string_view description_value(std::string_view statement) {
  size_t japanese = statement.find(k_japanese_title);
  if (japanese != std::string_view::npos) statement = statement.substr(0, japanese);
  return unquoted_description(fixed_value(statement, 11));
}

}  // namespace

bool identify_raine(const IdentifyLines& lines) {
  return lines[0] == "emulator (" && lines[1].find("name \"Raine\"") != std::string::npos;
}

void raine_lines(Interpreter& in, LineReader& lines) {
  bool emulator_block = false;
  for (std::string_view line; lines.next(line);) {
    std::string_view statement = skip_blanks(line);
    size_t pos = 0;  // where the ")" test looks; a ROM statement moves it
    if (statement.starts_with("emulator (")) {
      emulator_block = true;
    } else if (statement.starts_with("name")) {
      in.set_name(fixed_value(statement, 4));
      continue;
    } else if (statement.starts_with("description")) {
      in.set_description(description_value(statement));
      continue;
    } else if (statement.starts_with("cloneof")) {
      in.set_cloneof(fixed_value(statement, 7));
      continue;
    } else if (statement.starts_with("romof")) {
      in.set_romof(fixed_value(statement, 5));
      continue;
    } else if (statement.starts_with("rom (")) {
      pos = in.rom_statement(statement, 0);
    }
    if (pos < statement.size() && statement[pos] == ')') {
      if (emulator_block) {
        emulator_block = false;
      } else {
        in.commit();
      }
    }
  }
}

}  // namespace quern
