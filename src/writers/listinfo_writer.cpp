#include "dat/output_file.h"
#include "dat/text.h"
#include "writers/writers.h"

namespace quern {

namespace {

// A value with a space goes between double quotes; a tab does not count.
void append_value(std::string& out, std::string_view value) {
  if (value.find(' ') != std::string_view::npos) {
    append_text(out, '"', value, '"');
  } else {
    out.append(value);
  }
}

void append_game(std::string& out, const DatFile& dat, const GameRecord& game, int& sizeless) {
  out.append((game.flags & GAME_RESOURCE) != 0 ? "resource (\n" : "game (\n");
  out.append("\tname ");
  append_value(out, game.name);
  append_text(out, "\n\tdescription \"", game.description, "\"\n");
  if (!game.cloneof.empty()) {
    out.append("\tcloneof ");
    append_value(out, game.cloneof);
    out.push_back('\n');
  }
  if (!game.romof.empty()) {
    out.append("\tromof ");
    append_value(out, game.romof);
    out.push_back('\n');
  }
  for_each_rom(dat, game, [&](const RomRecord& rom) {
    out.append("\trom ( name ");
    append_value(out, rom.name);
    out.push_back(' ');
    if (!rom.merge.empty()) {
      out.append("merge ");
      append_value(out, rom.merge);
      out.push_back(' ');
    }
    if (!rom.size.empty()) {
      append_text(out, "size ", rom.size, ' ');
    } else {
      ++sizeless;
    }
    append_text(out, "crc ", rom.crc, " )\n");
  });
  if (!game.sampleof.empty()) {
    append_text(out, "\tsampleof ", game.sampleof, '\n');
  }
  for_each_sample(dat, game, [&](const SampleRecord& sample) { append_text(out, "\tsample ", sample.name, '\n'); });
  out.append(")\n\n");
}

}  // namespace

int save_listinfo(const DatFile& dat, const std::string& path, std::string_view mode, Console& out) {
  OutputFile file;
  if (!file.open(path, mode, {dat.path}, out)) {
    return 1;
  }
  out.print(cat(mode.starts_with("w") ? "Writing" : "Appending to", " ", path, " in MAME Listinfo format...\n"));
  int sizeless = 0;
  for (const GameRecord& game : dat.games) {
    append_game(file.buffer(), dat, game, sizeless);
    file.flush_if_full();
  }
  bool written = file.close();
  if (sizeless > 0) {
    out.print(cat("\nWarnings:\n\n", 1, ") ", sizeless, " ROMs don't specify their size.\n"));
  }
  if (!written) {
    out.print(cat("Error writing ", path, "\n"));
    return 1;
  }
  out.print("\nAll done!\n");
  return 0;
}

int save_mess_listinfo(const DatFile& dat, const std::string& path, std::string_view mode, Console& out) {
  return save_listinfo(dat, path, mode, out);
}

}  // namespace quern
