// Sparcade Romlist: a free preamble, a "-----" line, then one block per
// game: a header with the description and the set name in brackets, two
// lines of its own, ROM lines indented by two spaces and an empty line. A
// ROM line lists the ROM's alternative names; a name without a dot gets a
// dot, so the ROM's name set holds every name and the last is its name.
// Identification never chooses this format.
#include "dat/line_reader.h"
#include "dat/text.h"
#include "readers/interpreter.h"
#include "readers/readers.h"

namespace quern {

namespace {

// A dot and three spaces: the token rule keeps the dot and drops the spaces.
constexpr std::string_view k_filler = ".   ";

}  // namespace

bool identify_sparcade_romlist(const IdentifyLines& lines) {
  for (const std::string& line : lines) {
    if (line.find("Sparcade") != std::string::npos) return true;
  }
  return false;
}

void sparcade_romlist_lines(Interpreter& in, LineReader& lines) {
  bool started = false;
  std::string lower;
  for (std::string_view line; lines.next(line);) {
    if (line == "-----") {
      started = true;
    }
    if (!started) {
      continue;
    }
    if (line.find('[') != std::string_view::npos) {
      size_t close = line.rfind(']');
      if (close != std::string_view::npos) line = line.substr(0, close);
      size_t open = line.find('[');
      in.set_name(open == std::string_view::npos ? std::string_view() : line.substr(open + 1));
      size_t space = line.rfind(' ');
      if (space != std::string_view::npos) line = line.substr(0, space);
      in.set_description(skip_spaces(line));
      // The header's two lines: the first is passed over, the second is
      // taken as a ROM line or an empty line, never as a header.
      std::string_view skipped;
      if (!lines.next(skipped) || !lines.next(line)) {
        return;
      }
    }
    if (line.starts_with("  ")) {
      lower.assign(line);
      lower_in_place(lower);
      in.name_words_statement(lower, k_filler);
    }
    if (line.empty()) {
      in.commit();
    }
  }
}

}  // namespace quern
