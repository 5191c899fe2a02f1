// System16 GCS: dot-keyword blocks from ".game" to ".end", keywords only at
// the first character of a line. ROM-list lines name their files as words
// split at spaces (a tab stays inside its word); each keyword has its own
// first ROM word and word limit, and a game lists a file once. Only names
// are known: no sizes, CRCs or merge names. The zip name, lower-cased like
// the short name, is the parent when it differs from the short name.
#include "dat/line_reader.h"
#include "dat/text.h"
#include "readers/interpreter.h"
#include "readers/readers.h"

namespace quern {

namespace {

struct RomListKeyword {
  std::string_view keyword;
  size_t first_word;  // word 0 is the keyword itself
  size_t word_limit;  // words looked at, stored or not
};

// ".objload2" lines begin with ".objload" and are read alike.
constexpr RomListKeyword k_rom_lists[] = {
    {".romload", 1, 99}, {".scrload", 1, 99}, {".objload", 1, 99},  {".z80load", 1, 99},
    {".z80data", 2, 99}, {".loaddata", 3, 99}, {".grscrload", 1, 1},
};

const RomListKeyword* rom_list_keyword(std::string_view line) {
  for (const RomListKeyword& list : k_rom_lists) {
    if (line.starts_with(list.keyword)) return &list;
  }
  return nullptr;
}

// The zip file's name without its extension: the text before the last dot.
std::string_view without_extension(std::string_view zip) {
  size_t dot = zip.rfind('.');
  return dot == std::string_view::npos ? zip : zip.substr(0, dot);
}

// Links the ROM words of a lower-cased ROM-list line to the entry.
void link_rom_words(Interpreter& in, std::string_view line, const RomListKeyword& list) {
  size_t word = 0;
  size_t pos = 0;
  const size_t last = list.first_word + list.word_limit;
  while (word < last) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos >= line.size()) break;
    size_t start = pos;
    while (pos < line.size() && line[pos] != ' ') ++pos;
    if (word >= list.first_word) {
      in.link_unique_rom(line.substr(start, pos - start));
    }
    ++word;
  }
}

}  // namespace

bool identify_system16(const IdentifyLines& lines) {
  for (const std::string& line : lines) {
    if (std::string_view(line).starts_with(".game")) return true;
  }
  return false;
}

void system16_lines(Interpreter& in, LineReader& lines) {
  std::string lower;  // lower-cased values and ROM lists, reused from line to line
  for (std::string_view line; lines.next(line);) {
    if (line.starts_with(".game")) {
      in.set_description(skip_spaces(from_column(line, 7)));
    } else if (line.starts_with(".shortname")) {
      lower.assign(from_column(line, 12));
      lower_in_place(lower);
      in.set_name(lower);
    } else if (line.starts_with(".zip")) {
      lower.assign(without_extension(from_column(line, 6)));
      lower_in_place(lower);
      in.set_cloneof(lower);
    } else if (const RomListKeyword* list = rom_list_keyword(line)) {
      if (!in.selected()) continue;
      lower.assign(line);
      lower_in_place(lower);
      link_rom_words(in, lower, *list);
    } else if (line.starts_with(".end")) {
      in.commit();
    }
  }
}

}  // namespace quern
