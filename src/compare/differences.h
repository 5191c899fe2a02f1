// The differences of a comparison as records, for the outputs beside the
// log: one record per log line, in log order, with renames folded in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dat/records.h"

namespace quern {

enum class DifferenceKind : uint8_t {
  game_missing,
  rom_missing,
  disk_missing,
  parent,
  romof,
  merge,
  size,
  crc,
  sha1,
  md5,
  status,
  disk_sha1,
  renamed,       // a ROM missing on each side of a game, the same ROM under two names
  game_renamed,  // a game missing on each side, the same ROMs under two names
  folded,        // taken into a rename; dropped before anyone reads the list
};
inline constexpr size_t k_difference_kinds = static_cast<size_t>(DifferenceKind::folded);

// The report's name of a kind.
std::string_view kind_name(DifferenceKind kind);

enum class Side : uint8_t { first, second };

// One line of the log. Games are places in each side's sorted games, items
// ROMs or disks of each side; k_none where that side has none. A missing
// kind is held by the side named in holder.
struct Difference {
  DifferenceKind kind = DifferenceKind::game_missing;
  Side holder = Side::first;
  RecordIndex game1 = k_none;
  RecordIndex game2 = k_none;
  RecordIndex item1 = k_none;
  RecordIndex item2 = k_none;
  std::string_view value1;  // the two values the line shows, where it has them
  std::string_view value2;
  // Its report object, once made: text_begin to text_end of the report
  // text of its range (ComparisonReport::texts).
  uint32_t range = 0;
  size_t text_begin = 0;
  size_t text_end = 0;
  // A missing game's ROMs: how many, and two sums of their hashes.
  uint32_t rom_count = 0;
  uint64_t rom_hash = 0;
  uint64_t rom_check = 0;
};

inline Difference make_difference(DifferenceKind kind, Side holder, RecordIndex game1, RecordIndex game2,
                                  RecordIndex item1 = k_none, RecordIndex item2 = k_none,
                                  std::string_view value1 = {}, std::string_view value2 = {}) {
  Difference d;
  d.kind = kind;
  d.holder = holder;
  d.game1 = game1;
  d.game2 = game2;
  d.item1 = item1;
  d.item2 = item2;
  d.value1 = value1;
  d.value2 = value2;
  return d;
}

// A warning line of the closing block.
struct WarningLine {
  std::string_view kind;  // "cloneof/romof", "size", "merge" or "samples"
  std::string_view datfile;  // empty for samples
  int64_t count = 0;
  std::string text;  // the line without its line end
};

// A game of the second datfile for the fixdat: whole, or the part the
// first lacks, whose body (description to end tag) is made during the walk.
struct FixdatGame {
  RecordIndex game = k_none;
  bool whole = false;
  uint32_t range = 0;  // the body: text_begin to text_end of its range's fixdat text
  size_t text_begin = 0;
  size_t text_end = 0;
};

// What one range of the walk keeps: its records, and the texts made for
// them while their games were at hand.
struct RangeRecords {
  std::vector<Difference> differences;
  std::string report_text;
  std::vector<FixdatGame> fixdat_games;
  std::string fixdat_text;
  int replaced = 0;  // fixdat texts that held characters XML cannot hold
};

struct ComparisonReport {
  bool report_texts = false;  // make each difference's report object
  bool fixdat = false;        // find the fixdat's games
  // The differences of each range of the walk, in log order; folded ones
  // are left out by for_each_difference.
  std::vector<std::vector<Difference>> differences;
  std::vector<WarningLine> warnings;
  // The texts of each range, and one more for the game renames.
  std::vector<std::string> texts;
  std::vector<FixdatGame> fixdat_games;
  std::vector<std::string> fixdat_texts;
  int replaced = 0;

  template <typename Fn>
  void for_each_difference(Fn fn) const {
    for (const std::vector<Difference>& range : differences) {
      for (const Difference& d : range) {
        if (d.kind != DifferenceKind::folded) fn(d);
      }
    }
  }
};

// Counts by kind.
std::array<int64_t, k_difference_kinds> count_kinds(const ComparisonReport& report);

// Within the differences of one pair of matching games, from begin on: a
// ROM missing on each side with the same size and CRC (and SHA1 where both
// give one) becomes one rename, at the place of the first of the two.
void fold_rom_renames(const DatFile& first, const DatFile& second, std::vector<Difference>& differences,
                      size_t begin);

// The count and hash sums of a missing game's ROMs, for fold_game_renames.
void sum_roms(const DatFile& dat, const GameRecord& game, Difference& missing);

// Over the whole log (the differences of each range in turn): a game
// missing on each side with exactly the same ROMs (names, sizes, CRCs)
// becomes one game rename, at the place of the first of the two; the other
// is folded. Games without ROMs are never renames. Returns the renames.
std::vector<Difference*> fold_game_renames(std::vector<std::vector<Difference>>& differences);

}  // namespace quern
