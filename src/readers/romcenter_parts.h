#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "dat/console.h"
#include "dat/records.h"

namespace quern {

// The pieces of a RomCenter game line that the one pass and the parts share.
namespace romcenter {

inline constexpr char k_separator = '\xac';
inline constexpr std::string_view k_no_rom_crc = "        ";  // the CRC of a line that carries no ROM
inline constexpr size_t k_field_count = 9;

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

inline bool is_game_line(std::string_view line) { return !line.empty() && line[0] == k_separator; }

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
  bool has_rom() const { return (*this)[ROM_CRC] != k_no_rom_crc; }

 private:
  std::array<std::string_view, k_field_count> m_fields;
};

// The game flags a line gives its game, when it is the game's first line.
inline int32_t line_flags(const GameLine& fields) {
  int32_t flags = fields[GAME_NAME] == "neogeo" ? GAME_RESOURCE : 0;
  if (fields[NEOGEO_MARK] != "N") {
    flags |= GAME_NEOGEO;
  }
  return flags;
}

// Fills a new game from its first line; true when it is a clone.
bool fill_game(GameRecord& game, const GameLine& fields, int32_t flags);
void fill_rom(RomRecord& rom, const GameLine& fields);

// Stores the counters; the load's result (the pipeline resolves the parents).
struct Counters {
  int32_t clones = 0;
  int32_t resources = 0;
  int32_t resource_roms = 0;
};
int end_of_file(DatFile& dat, const Counters& counters, Console& out);

}  // namespace romcenter

// Reads dat, which can be read in parts, in count parts (count >= 1),
// however small it is; the load's result.
int load_romcenter_parts(DatFile& dat, const LoadOptions& options, Console& out, unsigned count);

}  // namespace quern
