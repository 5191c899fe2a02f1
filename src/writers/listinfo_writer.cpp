#include <cstring>

#include "dat/output_file.h"
#include "dat/text.h"
#include "writers/writers.h"

namespace quern {

namespace {

// Writes one game at a cursor into room made for it beforehand: one
// resize of the output buffer per game instead of a call per field.
class Cursor {
 public:
  explicit Cursor(char* at) : m_at(at) {}

  void put(std::string_view text) {
    std::memcpy(m_at, text.data(), text.size());
    m_at += text.size();
  }
  void put(char c) { *m_at++ = c; }

  // A value with a space goes between double quotes; a tab does not count.
  void value(std::string_view text) {
    if (text.find(' ') != std::string_view::npos) {
      put('"');
      put(text);
      put('"');
    } else {
      put(text);
    }
  }

  char* at() const { return m_at; }

 private:
  char* m_at;
};

// The most bytes a field takes: the value, its quotes and its statement text.
constexpr size_t k_statement_room = 24;
constexpr size_t k_rom_line_room = 48;

size_t game_room(const DatFile& dat, const GameRecord& game) {
  size_t room = 4 * k_statement_room + game.name.size() + game.description.size() + game.cloneof.size() +
                game.romof.size() + game.sampleof.size();
  for_each_rom(dat, game, [&](const RomRecord& rom) {
    room += k_rom_line_room + rom.name.size() + rom.merge.size() + rom.size.size() + rom.crc.size();
  });
  for_each_sample(dat, game, [&](const SampleRecord& sample) { room += k_statement_room + sample.name.size(); });
  return room;
}

void write_game(Cursor& out, const DatFile& dat, const GameRecord& game, int& sizeless) {
  out.put((game.flags & GAME_RESOURCE) != 0 ? "resource (\n" : "game (\n");
  out.put("\tname ");
  out.value(game.name);
  out.put("\n\tdescription \"");
  out.put(game.description);
  out.put("\"\n");
  if (!game.cloneof.empty()) {
    out.put("\tcloneof ");
    out.value(game.cloneof);
    out.put('\n');
  }
  if (!game.romof.empty()) {
    out.put("\tromof ");
    out.value(game.romof);
    out.put('\n');
  }
  for_each_rom(dat, game, [&](const RomRecord& rom) {
    out.put("\trom ( name ");
    out.value(rom.name);
    out.put(' ');
    if (!rom.merge.empty()) {
      out.put("merge ");
      out.value(rom.merge);
      out.put(' ');
    }
    if (!rom.size.empty()) {
      out.put("size ");
      out.put(rom.size);
      out.put(' ');
    } else {
      ++sizeless;
    }
    out.put("crc ");
    out.put(rom.crc);
    out.put(" )\n");
  });
  if (!game.sampleof.empty()) {
    out.put("\tsampleof ");
    out.put(game.sampleof);
    out.put('\n');
  }
  for_each_sample(dat, game, [&](const SampleRecord& sample) {
    out.put("\tsample ");
    out.put(sample.name);
    out.put('\n');
  });
  out.put(")\n\n");
}

void append_game(std::string& buffer, const DatFile& dat, const GameRecord& game, int& sizeless) {
  const size_t start = buffer.size();
  buffer.resize(start + game_room(dat, game));
  Cursor cursor(buffer.data() + start);
  write_game(cursor, dat, game, sizeless);
  buffer.resize(static_cast<size_t>(cursor.at() - buffer.data()));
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
