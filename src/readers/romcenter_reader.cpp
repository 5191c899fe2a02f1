// RomCenter Data: one 0xAC-separated game line per ROM, each repeating the
// game's fields. Header sections are not tracked: any line whose first byte
// is 0xAC is a game line, wherever it stands.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "dat/line_reader.h"
#include "dat/name_table.h"
#include "dat/parents.h"
#include "dat/text.h"
#include "readers/interpreter.h"
#include "readers/readers.h"

namespace quern {

namespace {

constexpr char k_separator = '\xac';
constexpr std::string_view k_no_rom_crc = "        ";  // the CRC of a line that carries no ROM
constexpr size_t k_field_count = 9;

// Fields of a game line, 1-based as the format counts them.
enum Field : size_t {
  PARENT_NAME = 1,
  PARENT_DESCRIPTION = 2,
  GAME_NAME = 3,
  DESCRIPTION = 4,
  ROM_NAME = 5,
  ROM_CRC = 6,
  NEOGEO_MARK = 7,
  MERGE_MARK = 8,
  ROM_SIZE = 9,
};

class GameLine {
 public:
  // Cuts at every 0xAC after the leading one, so an empty field keeps its
  // place. Fields past the ninth are ignored; missing ones read as empty.
  explicit GameLine(std::string_view line) {
    std::string_view rest = line.substr(1);
    for (size_t i = 0; i < k_field_count; ++i) {
      size_t stop = rest.find(k_separator);
      m_fields[i] = rest.substr(0, stop);
      if (stop == std::string_view::npos) {
        break;
      }
      rest.remove_prefix(stop + 1);
    }
  }

  std::string_view operator[](Field field) const { return m_fields[field - 1]; }

 private:
  std::array<std::string_view, k_field_count> m_fields;
};

class RomCenterLoad {
 public:
  RomCenterLoad(DatFile& dat, const LoadOptions& options) : m_dat(dat), m_options(options) {
    m_dat.games.clear();
    m_dat.roms.clear();
    m_dat.name_sets.clear();
    m_dat.rom_names.clear();
    m_dat.samples.clear();
    m_dat.game_count = m_dat.parent_count = m_dat.clone_count = m_dat.resource_count = 0;
    m_dat.sample_count = m_dat.rom_count = m_dat.resource_rom_count = 0;
    reserve_for_file(m_dat);
    m_last_rom.reserve(m_dat.games.capacity());
  }

  void game_line(std::string_view line) {
    GameLine fields(line);
    std::string_view parent = fields[PARENT_NAME];
    std::string_view name = fields[GAME_NAME];
    if (!selected(parent, name)) {
      return;
    }
    int32_t flags = name == "neogeo" ? GAME_RESOURCE : 0;
    if (fields[NEOGEO_MARK] != "N") {
      flags |= GAME_NEOGEO;
    }
    RecordIndex game = m_last_game;
    if (game == k_none || m_dat.games[game].name != name) {
      NameTable::Place place = m_index.find(name, GameName{m_dat});
      game = place.found;
      if (game == k_none) {
        game = new_game(fields, flags);
        m_index.insert(place, game);
      }
    }
    m_last_game = game;
    if (fields[ROM_CRC] == k_no_rom_crc) {
      return;
    }
    add_rom(game, fields);
    if ((flags & GAME_RESOURCE) != 0) {
      ++m_resource_rom_count;
    }
  }

  int end_of_file(Console& out) {
    if (report_input_failure(m_dat, out)) {
      return 1;
    }
    m_dat.game_count = static_cast<int32_t>(m_dat.games.size());
    m_dat.clone_count = m_clone_count;
    m_dat.resource_count = m_resource_count;
    m_dat.rom_count = static_cast<int32_t>(m_dat.roms.size());
    m_dat.resource_rom_count = m_resource_rom_count;
    m_dat.sample_count = 0;
    m_dat.parent_count = 0;
    return resolve_parents(m_dat, m_options.game_filter, out);
  }

 private:
  // Decided line by line: the named game, and with -c the lines naming it as parent.
  bool selected(std::string_view parent, std::string_view name) const {
    const std::string& filter = m_options.game_filter;
    return filter.empty() || name == filter || (m_options.clones != 0 && parent == filter);
  }

  struct GameName {
    const DatFile& dat;
    std::string_view operator()(RecordIndex game) const { return dat.games[game].name; }
  };

  RecordIndex new_game(const GameLine& fields, int32_t flags) {
    GameRecord& game = m_dat.games.emplace_back();
    game.name.assign(fields[GAME_NAME]);
    game.description.assign(fields[DESCRIPTION]);
    std::string_view parent = fields[PARENT_NAME];
    // an empty parent name, like the game's own name, means no parent
    if (!parent.empty() && parent != game.name) {
      game.cloneof.assign(parent);
      game.romof.assign(parent);
      ++m_clone_count;
    }
    game.flags = flags;
    if ((flags & GAME_NEOGEO) != 0 && game.name != "neogeo" && game.romof.empty()) {
      game.romof = "neogeo";
    }
    if ((flags & GAME_RESOURCE) != 0) {
      ++m_resource_count;
    }
    m_last_rom.push_back(k_none);
    return static_cast<RecordIndex>(m_dat.games.size() - 1);
  }

  void add_rom(RecordIndex game, const GameLine& fields) {
    RomRecord& rom = m_dat.roms.emplace_back();
    rom.name.assign(fields[ROM_NAME]);
    rom.crc.assign(fields[ROM_CRC]);
    if (fields[MERGE_MARK] == "N") {
      rom.merge = rom.name;
    }
    rom.size.assign(fields[ROM_SIZE]);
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
  std::vector<RecordIndex> m_last_rom;  // per game, the end of its ROM list
  RecordIndex m_last_game = k_none;     // a game's lines mostly follow each other: tried before the index
  int32_t m_clone_count = 0;
  int32_t m_resource_count = 0;
  int32_t m_resource_rom_count = 0;
};

}  // namespace

bool identify_romcenter(const IdentifyLines& lines) {
  for (const std::string& line : lines) {
    if (std::string_view(line).starts_with("[CREDITS]")) return true;
  }
  return false;
}

int load_romcenter(DatFile& dat, const LoadOptions& options, Console& out) {
  RomCenterLoad load(dat, options);
  LineReader lines(dat);
  if (!lines) {
    print_open_error(dat.path, out);
    return 1;
  }
  for (std::string_view line; lines.next(line);) {
    if (!line.empty() && line[0] == k_separator) {
      load.game_line(line);
    }
  }
  return load.end_of_file(out);
}

}  // namespace quern
