#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "compare/differences.h"
#include "dat/console.h"
#include "dat/output_file.h"
#include "dat/records.h"
#include "dat/text.h"

namespace quern {

// Compares two loaded datfiles whose games are sorted by name: appends the
// difference lines and the closing block (warnings, total) to log and prints
// the warnings on out. after_game runs after each game of the walk, so the
// caller can flush the log as it grows. Returns the number of differences.
int64_t compare_loaded_dats(const DatFile& first, const DatFile& second, std::string& log, Console& out,
                            const std::function<void()>& after_game = {});

// The same comparison on up to threads threads, each walking ranges of
// games of its own; the log text reaches log in game order, so its bytes
// are those of one thread. With a report, its differences (renames folded)
// and warnings are filled in too, in log order.
int64_t compare_loaded_dats(const DatFile& first, const DatFile& second, OutputFile& log, unsigned threads,
                            Console& out, ComparisonReport* report = nullptr);

// One name of a ROM in alternative-name mode: the ROM's place in its game's
// list, the name's place among the ROM's names, and the size given with it.
struct NameSlot {
  uint64_t key = 0;  // the name's order key
  std::string_view name;
  std::string_view size;
  size_t rom = 0;
  size_t slot = 0;
};

// The names of the second side's ROMs that are equal, in alternative-name
// mode: where they lie among the sorted names, and what a ROM of the first
// side that bears the name needs of them.
struct NameGroup {
  uint64_t key = 0;
  std::string_view name;
  size_t begin = 0;
  size_t end = 0;
  size_t sizes_begin = 0;      // a big group's sizes, sorted, in Comparison::group_sizes
  size_t sizes_end = 0;
  bool any_sizeless = false;   // one of the names comes without a size
  int64_t sizeless_roms = 0;   // names whose ROM has no size of its own
  bool marked = false;         // its ROMs are marked found
};

// A ROM of a game's list in name mode: the order key of its name, the ROM,
// and its place in the list, which keeps equal names in list order.
struct SortedRom {
  uint64_t key = 0;
  RecordIndex rom = k_none;
  uint32_t place = 0;
};

// What the comparison of one pair of matching games reads and raises.
struct Comparison {
  Comparison(const DatFile& first_dat, const DatFile& second_dat, std::string& log_text)
      : first(first_dat), second(second_dat), log(&log_text) {}

  // Whether both formats (or only one of them) carry a kind of information.
  bool both_have(uint32_t flag) const { return (first.format->flags & flag) != 0 && (second.format->flags & flag) != 0; }
  bool only_first_has(uint32_t flag) const {
    return (first.format->flags & flag) != 0 && (second.format->flags & flag) == 0;
  }
  bool only_second_has(uint32_t flag) const {
    return (first.format->flags & flag) == 0 && (second.format->flags & flag) != 0;
  }

  // One log line per difference.
  template <typename... Pieces>
  void difference(const Pieces&... pieces) {
    append_text(*log, pieces...);
    ++differences;
  }

  // The difference as a record too, when records are kept; the games are
  // the pair being compared.
  void note(DifferenceKind kind, RecordIndex item1, RecordIndex item2, std::string_view value1 = {},
            std::string_view value2 = {}) {
    if (kept != nullptr) {
      kept->differences.push_back(make_difference(kind, Side::first, game1, game2, item1, item2, value1, value2));
    }
  }

  // "<game>: <rom> [<crc>] missing in <other path>", the CRC only when the
  // ROM's own format gives CRCs; holder is the side that has the ROM.
  void rom_missing(const GameRecord& game, RecordIndex rom, Side holder);

  // Adds the counts of a comparison of other games of the same datfiles.
  void add_counts(const Comparison& other);

  const DatFile& first;
  const DatFile& second;
  std::string* log;  // moves on from one range of games to the next
  RangeRecords* kept = nullptr;  // only for a fixdat or a report
  uint32_t range = 0;            // the range of games being walked
  bool wants_report_texts = false;
  bool wants_fixdat = false;
  RecordIndex game1 = k_none;  // the places of the games being compared
  RecordIndex game2 = k_none;

  // A game with n equal names on each side counts n * n size warnings.
  int64_t differences = 0;
  int64_t first_romof_warnings = 0;
  int64_t second_romof_warnings = 0;
  int64_t first_size_warnings = 0;
  int64_t second_size_warnings = 0;
  int64_t first_merge_warnings = 0;
  int64_t second_merge_warnings = 0;

  // Work lists, reused from one game to the next so the walk seldom
  // allocates: the ROMs of each side's game, and in alternative-name mode
  // every name of the second side's ROMs, sorted by name, with its groups
  // of equal names and the sorted sizes of the big groups.
  std::vector<RecordIndex> first_roms;
  std::vector<RecordIndex> second_roms;
  std::vector<SortedRom> first_sorted;
  std::vector<SortedRom> second_sorted;
  std::vector<NameSlot> second_names;
  std::vector<std::string_view> group_sizes;
  std::vector<NameGroup> name_groups;
  std::vector<char> second_found;
  std::vector<RecordIndex> first_disks;
  std::vector<RecordIndex> second_disks;
  std::vector<RecordIndex> fixdat_roms;
  std::vector<RecordIndex> fixdat_disks;
};

// What a step of the walk was: a game missing on one side (its difference
// is the last kept), or a pair of matching games.
enum class Step { game_missing, pair };

// Keeps what the report and the fixdat need of the differences from begin
// on, made by one step of the walk: ROM renames folded, the report
// objects, the fixdat's part of the second's game.
void keep_step(Comparison& comparison, size_t begin, Step step);

// Name mode: parents, romof values, merge names, sizes and CRCs, ROMs
// matched by their names.
void compare_games_by_name(Comparison& comparison, const GameRecord& g1, const GameRecord& g2);

// Alternative-name mode: ROMs matched through every name they are known by,
// only sizes compared.
void compare_games_by_alternative_names(Comparison& comparison, const GameRecord& g1, const GameRecord& g2);

// Formats with hashes: the disks of two matching games, paired by name, and
// their SHA1s.
void compare_disks(Comparison& comparison, const GameRecord& g1, const GameRecord& g2);

// Two hashes differ when both are given and they differ in more than the
// case of their letters.
bool hashes_differ(std::string_view a, std::string_view b);

}  // namespace quern
