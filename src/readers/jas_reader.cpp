// JAS Romlist: blocks separated by empty lines. A block's first line is its
// title; a "Directory" line names the set, and the third line after it is
// the first of the fixed-column ROM lines. Every empty line commits and
// forgets the title, so the next non-empty line starts a new block.
#include "dat/line_reader.h"
#include "dat/text.h"
#include "readers/interpreter.h"
#include "readers/readers.h"

namespace quern {

bool identify_jas(const IdentifyLines& lines) {
  return std::string_view(lines[2]).starts_with("Directory");
}

void jas_lines(Interpreter& in, LineReader& lines) {
  bool list_open = false;
  std::string lower;
  for (std::string_view line; lines.next(line);) {
    line = trim_trailing_blanks(line);
    if (in.pending_description().empty() && !line.empty()) {
      in.set_description(skip_spaces(line));
    }
    if (line.starts_with("Directory")) {
      lower.assign(line);
      lower_in_place(lower);
      in.set_name(skip_blanks(from_column(lower, 11)));
      // Two lines between the header and the ROMs are passed over unread;
      // the third keeps its trailing blanks.
      std::string_view skipped;
      if (!lines.next(skipped) || !lines.next(skipped) || !lines.next(line)) {
        return;
      }
      list_open = true;
    }
    if (list_open && !line.empty()) {
      lower.assign(line);
      lower_in_place(lower);
      line = lower;
      in.link_fixed_column_rom(line);
    }
    if (line.empty()) {
      in.commit();
      in.clear_description();
      list_open = false;
    }
  }
}

}  // namespace quern
