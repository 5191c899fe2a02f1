// Alternative-name mode: a ROM of one side matches a ROM of the other when
// any of their names are equal. The names of the second game are sorted once
// per game into groups of equal names, and each group is summed up once: a
// name of the first game then needs a binary search, not a visit of every
// equal name, so n equal names on both sides cost n log n, not n * n. The
// result is the same as visiting every pair of equal names in list order.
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

// Orders two names as their bytes do, looking at the whole names only
// when their order keys are equal.
int compare_names(uint64_t a_key, std::string_view a, uint64_t b_key, std::string_view b) {
  if (a_key != b_key) return a_key < b_key ? -1 : 1;
  return a.compare(b);
}

// A group of more equal names than this has its sizes sorted, so that
// finding a size in it is a binary search; a smaller one is scanned.
constexpr size_t k_most_scanned_names = 16;

// Calls fn(name, key, size, slot) for each name of a ROM, key the name's
// order key. Formats with name sets
// give every name in the ROM's set, up to the first empty one; the others
// give the ROM's own name and size.
template <typename Fn>
void for_each_name(const DatFile& dat, RecordIndex rom, Fn fn) {
  const RomRecord& record = dat.roms[rom];
  if ((dat.format->flags & FORMAT_NAME_SETS) == 0) {
    if (!record.name.empty()) fn(record.name.view(), record.name.order_key(), record.size.view(), size_t{0});
    return;
  }
  if (static_cast<size_t>(rom) >= dat.name_sets.size()) {
    return;
  }
  const std::span<const RomName> names = names_of(dat, dat.name_sets[rom]);
  for (size_t slot = 0; slot < names.size() && !names[slot].name.empty(); ++slot) {
    fn(names[slot].name.view(), names[slot].name.order_key(), names[slot].size.view(), slot);
  }
}

// The names of the second game's ROMs, sorted by name (equal names in list
// order), and their groups of equal names.
void list_second_names(Comparison& c) {
  c.second_names.clear();
  for (size_t k = 0; k < c.second_roms.size(); ++k) {
    for_each_name(c.second, c.second_roms[k],
                  [&c, k](std::string_view name, uint64_t key, std::string_view size, size_t slot) {
                    c.second_names.push_back(NameSlot{key, name, size, k, slot});
                  });
  }
  // equal names stay in list order, without the buffer a stable sort takes
  std::sort(c.second_names.begin(), c.second_names.end(), [](const NameSlot& a, const NameSlot& b) {
    int order = compare_names(a.key, a.name, b.key, b.name);
    if (order != 0) return order < 0;
    return a.rom != b.rom ? a.rom < b.rom : a.slot < b.slot;
  });

  c.name_groups.clear();
  c.group_sizes.clear();
  for (size_t i = 0; i < c.second_names.size(); ++i) {
    const NameSlot& slot = c.second_names[i];
    if (c.name_groups.empty() || c.name_groups.back().name != slot.name) {
      c.name_groups.push_back(NameGroup{.key = slot.key, .name = slot.name, .begin = i, .end = i});
    }
    NameGroup& group = c.name_groups.back();
    group.end = i + 1;
    if (slot.size.empty()) group.any_sizeless = true;
    if (c.second.roms[c.second_roms[slot.rom]].size.empty()) ++group.sizeless_roms;
  }
  for (NameGroup& group : c.name_groups) {
    if (group.end - group.begin <= k_most_scanned_names) continue;
    group.sizes_begin = c.group_sizes.size();
    for (size_t i = group.begin; i < group.end; ++i) c.group_sizes.push_back(c.second_names[i].size);
    group.sizes_end = c.group_sizes.size();
    std::sort(c.group_sizes.begin() + static_cast<ptrdiff_t>(group.sizes_begin), c.group_sizes.end());
  }
}

NameGroup* find_group(Comparison& c, uint64_t key, std::string_view name) {
  auto at = std::lower_bound(c.name_groups.begin(), c.name_groups.end(), name, [key](const NameGroup& group, std::string_view wanted) {
    return compare_names(group.key, group.name, key, wanted) < 0;
  });
  return at != c.name_groups.end() && at->key == key && at->name == name ? &*at : nullptr;
}

// Whether a name of the group comes with this size.
bool group_has_size(const Comparison& c, const NameGroup& group, std::string_view size) {
  if (group.end - group.begin <= k_most_scanned_names) {
    for (size_t i = group.begin; i < group.end; ++i) {
      if (c.second_names[i].size == size) return true;
    }
    return false;
  }
  const auto first = c.group_sizes.begin() + static_cast<ptrdiff_t>(group.sizes_begin);
  const auto last = c.group_sizes.begin() + static_cast<ptrdiff_t>(group.sizes_end);
  return std::binary_search(first, last, size);
}

// Which pair of different sizes a ROM reports: the last one met, with the
// second game's ROM as the outer loop, then the first ROM's names, then the
// second ROM's names.
struct SizePair {
  bool kept = false;
  std::tuple<size_t, size_t, size_t> place;  // the first of them the second ROM's place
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
  list_second_names(c);
  c.second_found.assign(c.second_roms.size(), 0);

  const bool sizes_on_both = c.both_have(FORMAT_SIZES);
  for (RecordIndex x : c.first_roms) {
    const RomRecord& first_rom = c.first.roms[x];
    bool found = false;
    bool sizes_differ = true;
    SizePair pair;
    for_each_name(c.first, x, [&](std::string_view name, uint64_t key, std::string_view size, size_t slot) {
      NameGroup* group = find_group(c, key, name);
      if (group == nullptr) {
        return;
      }
      found = true;
      if (!group->marked) {
        group->marked = true;
        for (size_t i = group->begin; i < group->end; ++i) c.second_found[c.second_names[i].rom] = 1;
      }
      // Sizes differ only when every equal name has a size other than this
      // one; then the group's last name is the last pair met.
      if (sizes_differ) {
        if (size.empty() || group->any_sizeless || group_has_size(c, *group, size)) {
          sizes_differ = false;
        } else {
          const NameSlot& last = c.second_names[group->end - 1];
          pair.offer(last.rom, slot, last.slot, size, last.size);
        }
      }
      if (sizes_on_both) {
        // once per pair of equal names
        if (first_rom.size.empty()) c.first_size_warnings += static_cast<int64_t>(group->end - group->begin);
        c.second_size_warnings += group->sizeless_roms;
      }
    });
    if (!found) {
      c.rom_missing(g1, x, Side::first);
    } else if (sizes_differ) {
      c.difference(g1.name, ": ", first_rom.name, " has different sizes (", pair.first_size, " - ", pair.second_size,
                   ")\n");
      c.note(DifferenceKind::size, x, c.second_roms[std::get<0>(pair.place)], pair.first_size, pair.second_size);
    }
  }

  for (size_t k = 0; k < c.second_roms.size(); ++k) {
    if (c.second_found[k] == 0) {
      c.rom_missing(g1, c.second_roms[k], Side::second);
    }
  }
}

}  // namespace quern
