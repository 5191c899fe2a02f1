#include <cstring>

#include "dat/output_file.h"
#include "dat/text.h"
#include "dat/threads.h"
#include "writers/game_formatting.h"
#include "writers/save_messages.h"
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
constexpr size_t k_rom_details_room = 32;
constexpr size_t k_disk_line_room = 64;

// Only formats with hashes keep ROM details, one for each ROM; the others
// have none, so their ROMs pay one comparison each.
bool has_details(const DatFile& dat, RecordIndex rom) { return static_cast<size_t>(rom) < dat.rom_details.size(); }

size_t game_room(const DatFile& dat, const GameRecord& game) {
  size_t room = 4 * k_statement_room + game.name.size() + game.description.size() + game.cloneof.size() +
                game.romof.size() + game.sampleof.size();
  for (RecordIndex i = game.roms; i != k_none; i = dat.roms[i].next) {
    const RomRecord& rom = dat.roms[i];
    room += k_rom_line_room + rom.name.size() + rom.merge.size() + rom.size.size() + rom.crc.size();
    if (has_details(dat, i)) {
      const RomDetails& details = dat.rom_details[i];
      room += k_rom_details_room + details.md5.size() + details.sha1.size() + details.status.size();
    }
  }
  if (game.details != k_none) {
    const GameDetails& details = dat.game_details[game.details];
    room += 2 * k_statement_room + details.year.size() + details.manufacturer.size();
    for_each_disk(dat, game, [&](const DiskRecord& disk) {
      room += k_disk_line_room + disk.name.size() + disk.merge.size() + disk.md5.size() + disk.sha1.size() +
              disk.status.size();
    });
  }
  for_each_sample(dat, game, [&](const SampleRecord& sample) { room += k_statement_room + sample.name.size(); });
  return room;
}

// "key value " when the value is not empty, the value quoted as names are.
void put_piece(Cursor& out, std::string_view key, std::string_view value) {
  if (value.empty()) return;
  out.put(key);
  out.value(value);
  out.put(' ');
}

void write_game_details(Cursor& out, const GameDetails& details) {
  if (!details.year.empty()) {
    out.put("\tyear ");
    out.put(details.year);
    out.put('\n');
  }
  if (!details.manufacturer.empty()) {
    out.put("\tmanufacturer \"");
    out.put(details.manufacturer);
    out.put("\"\n");
  }
}

void write_rom_details(Cursor& out, const RomDetails& details) {
  put_piece(out, "md5 ", details.md5);
  put_piece(out, "sha1 ", details.sha1);
  put_piece(out, "flags ", details.status);
}

void write_disk(Cursor& out, const DiskRecord& disk) {
  out.put("\tdisk ( name ");
  out.value(disk.name);
  out.put(' ');
  put_piece(out, "merge ", disk.merge);
  put_piece(out, "md5 ", disk.md5);
  put_piece(out, "sha1 ", disk.sha1);
  put_piece(out, "flags ", disk.status);
  out.put(")\n");
}

void write_game(Cursor& out, const DatFile& dat, const GameRecord& game, int& sizeless) {
  out.put((game.flags & GAME_RESOURCE) != 0 ? "resource (\n" : "game (\n");
  out.put("\tname ");
  out.value(game.name);
  out.put("\n\tdescription \"");
  out.put(game.description);
  out.put("\"\n");
  if (game.details != k_none) {
    write_game_details(out, dat.game_details[game.details]);
  }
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
  for (RecordIndex i = game.roms; i != k_none; i = dat.roms[i].next) {
    const RomRecord& rom = dat.roms[i];
    out.put("\trom ( name ");
    out.value(rom.name);
    out.put(' ');
    put_piece(out, "merge ", rom.merge);
    if (!rom.size.empty()) {
      out.put("size ");
      out.put(rom.size);
      out.put(' ');
    } else {
      ++sizeless;
    }
    // an empty CRC written as "crc  )" would read back as "0000000)"
    if (!rom.crc.empty()) {
      out.put("crc ");
      out.put(rom.crc);
      out.put(' ');
    }
    if (has_details(dat, i)) {
      write_rom_details(out, dat.rom_details[i]);
    }
    out.put(")\n");
  }
  for_each_disk(dat, game, [&](const DiskRecord& disk) { write_disk(out, disk); });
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

struct Counters {
  int sizeless = 0;
  Counters& operator+=(const Counters& other) {
    sizeless += other.sizeless;
    return *this;
  }
};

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
  print_progress(path, mode, "MAME Listinfo", out);
  const int sizeless =
      format_games<Counters>(file, dat, plan_formatting(dat.games.size(), worker_threads()),
                             [&](TextSink& sink, const GameRecord& game, Counters& counters) {
                               append_game(sink.buffer(), dat, game, counters.sizeless);
                             })
          .sizeless;
  bool written = file.close();
  if (sizeless > 0) {
    out.print(cat("\nWarnings:\n\n", 1, ") ", sizeless, " ROMs don't specify their size.\n"));
  }
  return print_save_result(written, file.error(), path, out);
}

int save_mess_listinfo(const DatFile& dat, const std::string& path, std::string_view mode, Console& out) {
  return save_listinfo(dat, path, mode, out);
}

}  // namespace quern
