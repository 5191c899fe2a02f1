// Sparcade RAT File: a "path:" line opens each game and an "ext:" line sets
// the extension of its ROM files. On a ROM line the first word is passed
// over and the others are the ROM's alternative names, each in its own
// entry of the ROM's name set; the last one is also the ROM's name.
#include "dat/line_reader.h"
#include "dat/text.h"
#include "readers/interpreter.h"
#include "readers/readers.h"

namespace quern {

namespace {

bool is_ignored(std::string_view line) {
  return line.empty() || line[0] == ' ' || line[0] == '\t' || line[0] == '#' ||
         line.find(':') != std::string_view::npos;
}

}  // namespace

bool identify_sparcade_rat(const IdentifyLines& lines) {
  for (const std::string& line : lines) {
    if (std::string_view(line).starts_with("path:")) return true;
  }
  return false;
}

void sparcade_rat_lines(Interpreter& in, LineReader& lines) {
  std::string suffix;  // "." and the extension, or nothing
  std::string lower;
  for (std::string_view line; lines.next(line);) {
    line = trim_trailing_blanks(line);
    if (line.starts_with("path:")) {
      in.commit();
      suffix.clear();
      in.set_name(skip_blanks(line.substr(5)));
    }
    if (line.starts_with("ext:")) {
      std::string_view ext = skip_blanks(line.substr(4)).substr(0, 3);
      suffix.clear();
      if (!ext.empty()) append_text(suffix, '.', ext);
      lower_in_place(suffix);
    }
    if (is_ignored(line)) {
      continue;
    }
    lower.assign(line);
    lower_in_place(lower);
    std::string_view words = lower;
    size_t first_end = 0;
    while (first_end < words.size() && !is_blank(words[first_end])) ++first_end;
    in.name_words_statement(words.substr(first_end), suffix);
  }
  in.commit();
}

}  // namespace quern
