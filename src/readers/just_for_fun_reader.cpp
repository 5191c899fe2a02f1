// Just For Fun Text: a "###" framed title, the set name two lines under a
// "directory name:" header, and after a "names:" header one ROM per line in
// fixed columns until an empty line. The tests run in order on one line and
// each sees what the ones before it left: a cut title can still be a
// header, and a ROM line that its comment cut empties also ends the list.
#include "dat/line_reader.h"
#include "dat/text.h"
#include "readers/interpreter.h"
#include "readers/readers.h"

namespace quern {

namespace {

// The lower-cased copy lives in buffer, which is reused from line to line.
std::string_view lowered_into(std::string& buffer, std::string_view text) {
  buffer.assign(text);
  lower_in_place(buffer);
  return buffer;
}

// Skips empty lines; false at the end of the file.
bool next_non_empty(LineReader& lines, std::string_view& line) {
  while (lines.next(line)) {
    if (!line.empty()) return true;
  }
  return false;
}

}  // namespace

bool identify_just_for_fun(const IdentifyLines& lines) {
  for (const std::string& line : lines) {
    if (line.find("JUST FOR FUN") != std::string::npos) return true;
  }
  return false;
}

void just_for_fun_lines(Interpreter& in, LineReader& lines) {
  bool list_open = false;
  std::string lower;
  for (std::string_view line; lines.next(line);) {
    if (line.starts_with("###")) {
      // The frame's last four characters go; a line too short to have a
      // title between its frames gives an empty one.
      line.remove_suffix(line.size() < 4 ? line.size() : 4);
      in.set_description(skip_spaces(from_column(line, 5)));
    }
    if (from_column(line, 5) == "directory name:") {
      std::string_view skipped;
      if (!lines.next(skipped) || !lines.next(line)) {
        return;
      }
      line = lowered_into(lower, line);
      in.set_name(line);
    }
    if (from_column(line, 5) == "names:") {
      if (!next_non_empty(lines, line)) {
        return;
      }
      list_open = true;
    }
    if (list_open && !line.empty()) {
      line = lowered_into(lower, line.substr(0, line.find(';')));
      in.link_fixed_column_rom(line);
    }
    if (list_open && line.empty()) {
      in.commit();
      list_open = false;
    }
  }
}

}  // namespace quern
