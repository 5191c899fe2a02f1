// Callus Gamelist: the first character of a line decides what it is, since
// leading blanks are not skipped. "Name:" and "Directory:" values start at
// column 15; a directory that differs from the name makes the game a clone
// of it. A tab starts a lower-cased ROM line (a ROM statement or a bare file
// name), a blank starts the description, and "-" ends the game.
#include "dat/line_reader.h"
#include "dat/text.h"
#include "readers/interpreter.h"
#include "readers/readers.h"

namespace quern {

namespace {

constexpr size_t k_value_column = 15;

}  // namespace

bool identify_callus(const IdentifyLines& lines) {
  return lines[1].find("Callus") != std::string::npos;
}

void callus_lines(Interpreter& in, LineReader& lines) {
  std::string lower;  // the lower-cased ROM line, reused from line to line
  for (std::string_view line; lines.next(line);) {
    if (line.starts_with(" ")) {
      in.set_description(skip_spaces(line));
    } else if (line.starts_with("Name:")) {
      in.set_name(from_column(line, k_value_column));
    } else if (line.starts_with("Directory:")) {
      in.set_cloneof(from_column(line, k_value_column));
    } else if (line.starts_with("\t")) {
      if (!in.selected()) continue;
      lower.assign(line);
      lower_in_place(lower);
      std::string_view text = std::string_view(lower).substr(1);
      if (text.starts_with("rom (")) {
        in.rom_statement(lower, 1);
      } else {
        RecordIndex rom = in.link_rom();
        in.dat().roms[rom].name.assign(text);
      }
    } else if (line.starts_with("-")) {
      in.commit();
    }
  }
}

}  // namespace quern
