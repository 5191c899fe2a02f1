// Retrocade Romlist: a "Game:" line holds the title, a parenthesised note
// and, from column 59, the set name with a file extension. ROM lines are
// indented by two blanks and name their file from column 9; a game lists a
// file once however often it appears. An empty line ends the game.
#include "dat/line_reader.h"
#include "dat/text.h"
#include "readers/interpreter.h"
#include "readers/readers.h"

namespace quern {

namespace {

// The text before the last c; all of it when c does not occur.
std::string_view before_last(std::string_view text, char c) {
  size_t at = text.rfind(c);
  return at == std::string_view::npos ? text : text.substr(0, at);
}

}  // namespace

bool identify_retrocade(const IdentifyLines& lines) {
  return std::string_view(lines[0]).starts_with("Game:");
}

void retrocade_lines(Interpreter& in, LineReader& lines) {
  std::string lower;
  for (std::string_view line; lines.next(line);) {
    if (line.starts_with("Game:")) {
      std::string_view text = before_last(line, '.');
      lower.assign(from_column(text, 59));
      lower_in_place(lower);
      in.set_name(lower);
      text = trim_trailing_blanks(before_last(text, '('));
      in.set_description(skip_spaces(from_column(text, 7)));
    } else if (line.starts_with("  ")) {
      lower.assign(trim_trailing_blanks(line.substr(0, line.find('('))));
      lower_in_place(lower);
      if (in.selected()) {
        in.link_unique_rom(from_column(lower, 9));
      }
    } else if (line.empty()) {
      // Only a line that was read empty ends the game, not one a cut emptied.
      in.commit();
    }
  }
}

}  // namespace quern
