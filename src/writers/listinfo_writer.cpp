// Listinfo output. The records of a format with hashes (ClrMamePro
// Listinfo, XML) go out as ClrMamePro Listinfo: a header block first, their
// year, manufacturer, hashes, status and disks, and every text written so
// that it reads back whole: quoted when it is empty or holds a blank or a
// tab, line ends made blanks, double quotes inside quotes made single.
// Classic records are written as they are stored.
#include <cstring>

#include "dat/dat_format.h"
#include "dat/header_fields.h"
#include "dat/output_file.h"
#include "dat/text.h"
#include "parallel/thread_pool.h"
#include "parallel/ordered_output.h"
#include "writers/save_messages.h"
#include "writers/writers.h"

namespace quern {

namespace {

// How texts are written: as stored, or so that they read back whole.
enum class Texts { as_stored, read_back };

// Writes one game at a cursor into room made for it beforehand: one
// resize of the output buffer per game instead of a call per field.
class Cursor {
 public:
  Cursor(char* at, Texts texts) : m_at(at), m_texts(texts) {}

  void put(std::string_view text) {
    std::memcpy(m_at, text.data(), text.size());
    m_at += text.size();
  }
  void put(char c) { *m_at++ = c; }

  // A value as stored goes between double quotes when it has a space (a
  // tab does not count).
  void value(std::string_view text) {
    if (m_texts == Texts::read_back) {
      whole_value(text, needs_quotes(text));
    } else if (text.find(' ') != std::string_view::npos) {
      put('"');
      put(text);
      put('"');
    } else {
      put(text);
    }
  }

  // A value always written between double quotes.
  void quoted(std::string_view text) {
    if (m_texts == Texts::read_back) {
      whole_value(text, true);
    } else {
      put('"');
      put(text);
      put('"');
    }
  }

  // A value never quoted in classic Listinfo.
  void bare(std::string_view text) {
    if (m_texts == Texts::read_back) {
      whole_value(text, needs_quotes(text));
    } else {
      put(text);
    }
  }

  // The rest of a line, read back as it is written but for its line ends.
  void rest_of_line(std::string_view text) {
    if (m_texts == Texts::read_back) {
      whole_value(text, false);
    } else {
      put(text);
    }
  }

  // Texts that held a character that had to be replaced.
  int replaced() const { return m_replaced; }
  char* at() const { return m_at; }

 private:
  static bool needs_quotes(std::string_view text) {
    if (text.empty() || text.front() == '"') return true;
    for (char c : text) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') return true;
    }
    return false;
  }

  void whole_value(std::string_view text, bool quotes) {
    if (quotes) put('"');
    bool changed = false;
    for (char c : text) {
      if (c == '\n' || c == '\r') {
        c = ' ';
        changed = true;
      } else if (c == '"' && quotes) {
        c = '\'';
        changed = true;
      }
      put(c);
    }
    if (quotes) put('"');
    if (changed) ++m_replaced;
  }

  char* m_at;
  Texts m_texts;
  int m_replaced = 0;
};

// The most bytes a field takes: the value, its quotes and its statement text.
constexpr size_t k_statement_room = 24;
// With every field present and both name and merge quoted, a ROM line has 37 bytes of fixed text,
// so 11 are spare.
constexpr size_t k_rom_line_room = 48;
constexpr size_t k_rom_details_room = 32;
// The fixed text of a disk line comes to 51 bytes when all five values are quoted.
constexpr size_t k_disk_line_room = 64;

// Only formats with hashes keep ROM details, one for each ROM; the others
// have none, so their ROMs pay one comparison each.
bool has_details(const DatFile& dat, RecordIndex rom) { return static_cast<size_t>(rom) < dat.rom_details.size(); }

// An upper bound, not the exact length: fixed text is counted even for fields that turn out empty.
// The four statement rooms, 96 bytes, cover the opening line, name, description, cloneof, romof,
// sampleof and the closing, which need at most 72 beside their values.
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

// The quotes a game's texts may take besides: two for each of its values.
size_t quotes_room(const DatFile& dat, const GameRecord& game) {
  constexpr size_t k_game_values = 8;
  constexpr size_t k_rom_values = 6;
  size_t values = k_game_values;
  for (RecordIndex i = game.roms; i != k_none; i = dat.roms[i].next) values += k_rom_values;
  for_each_disk(dat, game, [&](const DiskRecord&) { values += k_rom_values; });
  return 2 * values;
}

// "key value " when the value is not empty, the value quoted as names are.
void put_piece(Cursor& out, std::string_view key, std::string_view value) {
  // An empty value drops its key as well. Otherwise the trailing space parts the piece from the
  // next key or from the closing parenthesis.
  if (value.empty()) return;
  out.put(key);
  out.value(value);
  out.put(' ');
}

void write_game_details(Cursor& out, const GameDetails& details) {
  if (!details.year.empty()) {
    out.put("\tyear ");
    out.value(details.year);
    out.put('\n');
  }
  if (!details.manufacturer.empty()) {
    out.put("\tmanufacturer ");
    out.quoted(details.manufacturer);
    out.put('\n');
  }
}

// Continues a ROM line that write_game has opened and will close, so it ends without a line feed.
// The status goes out under the key flags.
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
  out.put("\n\tdescription ");
  out.quoted(game.description);
  out.put('\n');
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
    out.bare(game.sampleof);
    out.put('\n');
  }
  for_each_sample(dat, game, [&](const SampleRecord& sample) {
    out.put("\tsample ");
    out.rest_of_line(sample.name);
    out.put('\n');
  });
  out.put(")\n\n");
}

struct Counters {
  int sizeless = 0;
  int replaced = 0;  // texts that could not be written as they are
  Counters& operator+=(const Counters& other) {
    sizeless += other.sizeless;
    replaced += other.replaced;
    return *this;
  }
};

void append_game(std::string& buffer, const DatFile& dat, const GameRecord& game, Texts texts, Counters& counters) {
  const size_t start = buffer.size();
  buffer.resize(start + game_room(dat, game) + (texts == Texts::read_back ? quotes_room(dat, game) : 0));
  Cursor cursor(buffer.data() + start, texts);
  write_game(cursor, dat, game, counters.sizeless);
  counters.replaced += cursor.replaced();
  buffer.resize(static_cast<size_t>(cursor.at() - buffer.data()));
}

// The header block: the header's fields in their order, then its
// clrmamepro settings; without fields, the name and the description are
// the input's file name. Returns the texts that had to be replaced.
int append_header(std::string& buffer, const DatFile& dat) {
  std::vector<HeaderField> fields;
  for (std::string_view name : k_header_text_fields) {
    std::string_view text = header_text(dat.header, name);
    if (!text.empty()) fields.push_back(HeaderField{std::string(name), std::string(text)});
  }
  if (dat.header.empty()) {
    const std::string stem = datfile_stem(dat.path);
    fields.push_back(HeaderField{"name", stem});
    fields.push_back(HeaderField{"description", stem});
  }
  for (std::string_view name : k_header_settings) {
    std::string_view text = header_text(dat.header_settings, name);
    if (!text.empty()) fields.push_back(HeaderField{std::string(name), std::string(text)});
  }
  size_t room = 16;
  for (const HeaderField& field : fields) room += field.name.size() + field.text.size() + 8;
  const size_t start = buffer.size();
  buffer.resize(start + room);
  Cursor cursor(buffer.data() + start, Texts::read_back);
  cursor.put("clrmamepro (\n");
  for (const HeaderField& field : fields) {
    cursor.put('\t');
    cursor.put(field.name);
    cursor.put(' ');
    cursor.quoted(field.text);
    cursor.put('\n');
  }
  cursor.put(")\n\n");
  buffer.resize(static_cast<size_t>(cursor.at() - buffer.data()));
  return cursor.replaced();
}

}  // namespace

int save_listinfo(const DatFile& dat, const std::string& path, std::string_view mode, Console& out) {
  OutputFile file;
  if (!file.open(path, mode, {dat.path}, out)) {
    return 1;
  }
  print_progress(path, mode, "MAME Listinfo", out);
  const Texts texts = (dat.format->flags & FORMAT_HASHES) != 0 ? Texts::read_back : Texts::as_stored;
  const int header_replaced = texts == Texts::read_back ? append_header(file.buffer(), dat) : 0;
  const Counters total =
      format_games<Counters>(file, dat, plan_formatting(dat.games.size(), worker_threads()),
                             [&](TextSink& sink, const GameRecord& game, Counters& counters) {
                               append_game(sink.buffer(), dat, game, texts, counters);
                             });
  const int replaced = header_replaced + total.replaced;
  bool written = file.close();
  if (total.sizeless > 0 || replaced > 0) {
    std::string warnings = "\nWarnings:\n\n";
    int item = 0;
    if (total.sizeless > 0) {
      append_text(warnings, ++item, ") ", total.sizeless, " ROMs don't specify their size.\n");
    }
    if (replaced > 0) {
      append_text(warnings, ++item, ") ", replaced,
                  " texts held characters that Listinfo cannot represent; they were replaced.\n");
    }
    out.print(warnings);
  }
  return print_save_result(written, file.error(), path, out);
}

int save_mess_listinfo(const DatFile& dat, const std::string& path, std::string_view mode, Console& out) {
  return save_listinfo(dat, path, mode, out);
}

int save_clrmamepro_listinfo(const DatFile& dat, const std::string& path, std::string_view mode, Console& out) {
  return save_listinfo(dat, path, mode, out);
}

}  // namespace quern
