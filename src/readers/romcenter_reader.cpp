// RomCenter Data: one 0xAC-separated game line per ROM, each repeating the
// game's fields. Header sections are not tracked: any line whose first byte
// is 0xAC is a game line, wherever it stands.
#include <string>
#include <string_view>
#include <vector>

#include "dat/compact_text.h"
#include "dat/dat_input.h"
#include "dat/line_reader.h"
#include "dat/name_table.h"
#include "dat/text.h"
#include "readers/interpreter.h"
#include "readers/readers.h"
#include "readers/romcenter_parts.h"

namespace quern {

namespace romcenter {

bool fill_game(GameRecord& game, const GameLine& fields, int32_t flags) {
  game.name.assign(fields[GAME_NAME]);
  game.description.assign(fields[DESCRIPTION]);
  std::string_view parent = fields[PARENT_NAME];
  bool clone = false;
  // an empty parent name, like the game's own name, means no parent
  if (!parent.empty() && parent != game.name) {
    game.cloneof.assign(parent);
    game.romof.assign(parent);
    clone = true;
  }
  game.flags = flags;
  if ((flags & GAME_NEOGEO) != 0 && game.name != "neogeo" && game.romof.empty()) {
    game.romof = "neogeo";
  }
  return clone;
}

void fill_rom(RomRecord& rom, const GameLine& fields) {
  rom.name.assign(fields[ROM_NAME]);
  rom.crc.assign(fields[ROM_CRC]);
  if (fields[MERGE_MARK] == "N") {
    rom.merge = rom.name;
  }
  rom.size.assign(fields[ROM_SIZE]);
}

int end_of_file(DatFile& dat, const Counters& counters, Console& out) {
  if (report_input_failure(dat, out)) {
    return 1;
  }
  dat.game_count = static_cast<int32_t>(dat.games.size());
  dat.clone_count = counters.clones;
  dat.resource_count = counters.resources;
  dat.rom_count = static_cast<int32_t>(dat.roms.size());
  dat.resource_rom_count = counters.resource_roms;
  dat.sample_count = 0;
  dat.parent_count = 0;
  return 0;
}

}  // namespace romcenter

namespace {

using namespace romcenter;

class RomCenterLoad {
 public:
  RomCenterLoad(DatFile& dat, const LoadOptions& options) : m_dat(dat), m_options(options) {
    clear_records(m_dat, Room::kept);
    reserve_for_file(m_dat);
    m_last_rom.reserve(m_dat.games.capacity());
    m_names.reserve(m_dat.games.capacity());
  }

  void game_line(std::string_view line) {
    GameLine fields(line);
    std::string_view parent = fields[PARENT_NAME];
    std::string_view name = fields[GAME_NAME];
    if (!selected(parent, name)) {
      return;
    }
    int32_t flags = line_flags(fields);
    RecordIndex game = m_last_game;
    if (game == k_none || m_names[game] != name) {
      NameTable::Place place = m_index.find(name, GameName{m_names});
      game = place.found;
      if (game == k_none) {
        game = new_game(fields, flags);
        m_index.insert(place, game);
      }
    }
    m_last_game = game;
    if (!fields.has_rom()) {
      return;
    }
    add_rom(game, fields);
    if ((flags & GAME_RESOURCE) != 0) {
      ++m_counters.resource_roms;
    }
  }

  int end_of_file(Console& out) { return romcenter::end_of_file(m_dat, m_counters, out); }

 private:
  // Decided line by line: the named game, and with -c the lines naming it as parent.
  bool selected(std::string_view parent, std::string_view name) const {
    const std::string& filter = m_options.game_filter;
    return filter.empty() || name == filter || (m_options.clones != 0 && parent == filter);
  }

  struct GameName {
    const std::vector<CompactText>& names;
    std::string_view operator()(RecordIndex game) const { return names[static_cast<size_t>(game)]; }
  };

  RecordIndex new_game(const GameLine& fields, int32_t flags) {
    GameRecord& game = m_dat.games.emplace_back();
    if (fill_game(game, fields, flags)) {
      ++m_counters.clones;
    }
    if ((flags & GAME_RESOURCE) != 0) {
      ++m_counters.resources;
    }
    m_last_rom.push_back(k_none);
    m_names.emplace_back(fields[GAME_NAME]);
    return static_cast<RecordIndex>(m_dat.games.size() - 1);
  }

  void add_rom(RecordIndex game, const GameLine& fields) {
    fill_rom(m_dat.roms.emplace_back(), fields);
    RecordIndex index = static_cast<RecordIndex>(m_dat.roms.size() - 1);
    RecordIndex& last = m_last_rom[game];
    if (last == k_none) {
      m_dat.games[game].roms = index;
    } else {
      m_dat.roms[last].next = index;
    }
    last = index;
  }

  DatFile& m_dat;
  const LoadOptions& m_options;
  NameTable m_index;                    // each name to its game
  // The games' names again, packed close together: a file whose lines of
  // one game lie far apart looks a name up for nearly every line, and the
  // game records are too big for the cache.
  std::vector<CompactText> m_names;
  std::vector<RecordIndex> m_last_rom;  // per game, the end of its ROM list
  RecordIndex m_last_game = k_none;     // a game's lines mostly follow each other: tried before the index
  Counters m_counters;
};

}  // namespace

bool identify_romcenter(const IdentifyLines& lines) {
  for (const std::string& line : lines) {
    if (std::string_view(line).starts_with("[CREDITS]")) return true;
  }
  return false;
}

int romcenter_one_pass(DatFile& dat, const LoadOptions& options, Console& out) {
  RomCenterLoad load(dat, options);
  LineReader lines(dat);
  if (!lines) {
    report_open_failure(dat, out);
    return 1;
  }
  for (std::string_view line; lines.next(line);) {
    if (is_game_line(line)) {
      load.game_line(line);
    }
  }
  return load.end_of_file(out);
}

}  // namespace quern
