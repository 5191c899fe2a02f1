// Datfiles built in code for the comparison's unit tests, and a call of the
// comparison that captures the log and the console.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "compare/comparison.h"
#include "dat/console.h"
#include "dat/dat_format.h"
#include "resolve/sort.h"
#include "dat/records.h"
#include "test_support.h"

namespace quern::testing {

// Tests describe games as nested specs of plain strings, and make_dat turns them into the flat
// lists of a datfile, where a game points to its first ROM, sample or disk and the rest follow by
// next links. The format flags decide what is carried over: alternative names need
// FORMAT_NAME_SETS, hashes and disks FORMAT_HASHES. compare then runs two such datfiles through
// the comparison and returns its result, log and console text together. Every field has a default,
// so a spec names only what its test needs.
struct RomSpec {
  std::string name = {};
  std::string size = {};
  std::string crc = {};
  std::string merge = {};
  // Alternative names with their sizes; empty means the ROM's own name and
  // size alone (only used under FORMAT_NAME_SETS).
  std::vector<std::pair<std::string, std::string>> names = {};
  // Only used under FORMAT_HASHES; an empty status is good.
  std::string md5 = {};
  std::string sha1 = {};
  std::string status = {};
};

struct DiskSpec {
  std::string name = {};
  std::string sha1 = {};
  std::string md5 = {};
  std::string status = {};
  std::string merge = {};
};

struct GameSpec {
  std::string name = {};
  std::string cloneof = {};
  std::string romof = {};
  std::vector<RomSpec> roms = {};
  int samples = 0;
  std::vector<DiskSpec> disks = {};  // only used under FORMAT_HASHES
};

// A loaded datfile as a reader would leave it, with its games sorted.
inline DatFile make_dat(const std::string& path, uint32_t flags, const std::vector<GameSpec>& games) {
  DatFile dat;
  dat.path = path;
  dat.format = &format_with("Test", flags);
  for (const GameSpec& wanted : games) {
    GameRecord game;
    game.name = wanted.name;
    game.cloneof = wanted.cloneof;
    game.romof = wanted.romof;
    for (const RomSpec& rom : wanted.roms) {
      // Taken before the push, so it is the place the ROM is about to get. Details and name sets,
      // where the flags ask for them, are also added once per ROM, which lets this index serve
      // their lists too.
      RecordIndex index = static_cast<RecordIndex>(dat.roms.size());
      dat.roms.push_back(RomRecord{rom.name, rom.merge, rom.size, rom.crc, k_none});
      if ((flags & FORMAT_HASHES) != 0) {
        dat.rom_details.push_back(RomDetails{rom.md5, rom.sha1, rom.status});
      }
      if (game.roms == k_none) {
        game.roms = index;
      } else {
        // A game's ROMs are pushed without a gap, so the previous one is at index - 1. Two ROMs at
        // 0 and 1 give the game 0 and the first ROM a next of 1, while the last keeps k_none.
        dat.roms[index - 1].next = index;
      }
      if ((flags & FORMAT_NAME_SETS) != 0) {
        RomNameSet set;
        set.first = static_cast<RecordIndex>(dat.rom_names.size());
        if (rom.names.empty()) {
          dat.rom_names.push_back(RomName{rom.name, rom.size});
        }
        for (const std::pair<std::string, std::string>& name : rom.names) {
          dat.rom_names.push_back(RomName{name.first, name.second});
        }
        // Counts what was added since first was taken: the listed names, or 1 for the ROM's own.
        set.count = static_cast<int32_t>(dat.rom_names.size()) - set.first;
        dat.name_sets.push_back(set);
        if (game.name_sets == k_none) {
          game.name_sets = index;
        } else {
          dat.name_sets[index - 1].next = index;
        }
      }
    }
    for (int k = 0; k < wanted.samples; ++k) {
      RecordIndex index = static_cast<RecordIndex>(dat.samples.size());
      dat.samples.push_back(SampleRecord{"sample" + std::to_string(k), k_none});
      if (game.samples == k_none) {
        game.samples = index;
      } else {
        dat.samples[index - 1].next = index;
      }
    }
    if ((flags & FORMAT_HASHES) != 0 && !wanted.disks.empty()) {
      // Must be read before the record is appended, while the size is still its position.
      game.details = static_cast<RecordIndex>(dat.game_details.size());
      dat.game_details.emplace_back();
      for (const DiskSpec& disk : wanted.disks) {
        RecordIndex index = static_cast<RecordIndex>(dat.disks.size());
        dat.disks.push_back(DiskRecord{disk.name, disk.merge, disk.md5, disk.sha1, disk.status, k_none});
        if (dat.game_details.back().disks == k_none) {
          dat.game_details.back().disks = index;
        } else {
          dat.disks[index - 1].next = index;
        }
        ++dat.disk_count;
      }
    }
    if (!game.cloneof.empty()) ++dat.clone_count;
    dat.games.push_back(game);
  }
  dat.game_count = static_cast<int32_t>(dat.games.size());
  dat.rom_count = static_cast<int32_t>(dat.roms.size());
  dat.sample_count = static_cast<int32_t>(dat.samples.size());
  // Runs once all games are in the list, so specs may give them in any order.
  sort_games(dat);
  return dat;
}

struct Compared {
  int differences = 0;
  std::string log;
  std::string out;
};

inline Compared compare(const DatFile& first, const DatFile& second) {
  Compared result;
  Console out;
  result.differences = compare_loaded_dats(first, second, result.log, out);
  result.out = out.text();
  return result;
}

}  // namespace quern::testing
