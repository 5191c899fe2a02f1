// Alternative-name mode: a ROM of one side matches a ROM of the other when
// any of their names are equal. The names of the second game are sorted once
// per game, so each name of the first game finds its equals by a binary
// search instead of a pass over every ROM; the equals still come in the
// order of the second game's list.
#include <algorithm>
#include <tuple>

#include "compare/comparison.h"
#include "dat/dat_format.h"

namespace quern {

namespace {

void list_roms(const DatFile& dat, const GameRecord& game, std::vector<RecordIndex>& list) {
  list.clear();
  for (RecordIndex i = game.roms; i != k_none; i = dat.roms[i].next) {
    list.push_back(i);
  }
}

using NameSlotIter = std::vector<NameSlot>::const_iterator;

// Orders name slots and names by the name alone.
struct NameSlotOrder {
  bool operator()(const NameSlot& a, std::string_view b) const { return a.name < b; }
  bool operator()(std::string_view a, const NameSlot& b) const { return a < b.name; }
};

// Calls fn(name, size, slot) for each name of a ROM. Formats with name sets
// give every name in the ROM's set, up to the first empty one; the others
// give the ROM's own name and size.
template <typename Fn>
void for_each_name(const DatFile& dat, RecordIndex rom, Fn fn) {
  const RomRecord& record = dat.roms[rom];
  if ((dat.format_flags & FORMAT_NAME_SETS) == 0) {
    if (!record.name.empty()) fn(record.name.view(), record.size.view(), size_t{0});
    return;
  }
  if (static_cast<size_t>(rom) >= dat.name_sets.size()) {
    return;
  }
  const std::span<const RomName> names = names_of(dat, dat.name_sets[rom]);
  for (size_t slot = 0; slot < names.size() && !names[slot].name.empty(); ++slot) {
    fn(names[slot].name.view(), names[slot].size.view(), slot);
  }
}

// Which pair of different sizes a ROM reports: the last one met, with the
// second game's ROM as the outer loop, then the first ROM's names, then the
// second ROM's names.
struct SizePair {
  bool kept = false;
  std::tuple<size_t, size_t, size_t> place;
  std::string_view first_size;
  std::string_view second_size;

  void offer(size_t rom, size_t first_slot, size_t second_slot, std::string_view first, std::string_view second) {
    std::tuple<size_t, size_t, size_t> at(rom, first_slot, second_slot);
    if (!kept || at > place) {
      kept = true;
      place = at;
      first_size = first;
      second_size = second;
    }
  }
};

}  // namespace

void compare_games_by_alternative_names(Comparison& c, const GameRecord& g1, const GameRecord& g2) {
  list_roms(c.first, g1, c.first_roms);
  list_roms(c.second, g2, c.second_roms);

  c.second_names.clear();
  for (size_t k = 0; k < c.second_roms.size(); ++k) {
    for_each_name(c.second, c.second_roms[k], [&c, k](std::string_view name, std::string_view size, size_t slot) {
      c.second_names.push_back(NameSlot{name, size, k, slot});
    });
  }
  std::ranges::stable_sort(c.second_names, {}, &NameSlot::name);
  c.second_found.assign(c.second_roms.size(), 0);

  const bool sizes_on_both = c.both_have(FORMAT_SIZES);
  for (RecordIndex x : c.first_roms) {
    const RomRecord& first_rom = c.first.roms[x];
    bool found = false;
    bool sizes_differ = true;
    SizePair pair;
    for_each_name(c.first, x, [&](std::string_view name, std::string_view size, size_t slot) {
      // no ranges here: clang 14 cannot build std::ranges::subrange with libstdc++ 12
      const std::pair<NameSlotIter, NameSlotIter> equals =
          std::equal_range(c.second_names.cbegin(), c.second_names.cend(), name, NameSlotOrder{});
      for (NameSlotIter at = equals.first; at != equals.second; ++at) {
        const NameSlot& equal = *at;
        found = true;
        c.second_found[equal.rom] = 1;
        if (size.empty() || equal.size.empty() || size == equal.size) {
          sizes_differ = false;
        } else {
          pair.offer(equal.rom, slot, equal.slot, size, equal.size);
        }
        if (sizes_on_both) {
          if (first_rom.size.empty()) ++c.first_size_warnings;
          if (c.second.roms[c.second_roms[equal.rom]].size.empty()) ++c.second_size_warnings;
        }
      }
    });
    if (!found) {
      c.rom_missing(g1, first_rom, c.first, c.second);
    } else if (sizes_differ) {
      c.difference(g1.name, ": ", first_rom.name, " has different sizes (", pair.first_size, " - ", pair.second_size,
                   ")\n");
    }
  }

  for (size_t k = 0; k < c.second_roms.size(); ++k) {
    if (c.second_found[k] == 0) {
      c.rom_missing(g1, c.second.roms[c.second_roms[k]], c.second, c.first);
    }
  }
}

}  // namespace quern
