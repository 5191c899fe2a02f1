// Name mode: the ROMs of two matching games are paired by name after a
// sort that keeps equal names in list order, so the log reads in ROM-name
// order. Most names differ in their first eight bytes, so the sort and the
// pairing compare eight-byte keys and look at whole names only on a tie.
#include <algorithm>

#include "compare/comparison.h"
#include "dat/dat_format.h"
#include "dat/parents.h"

namespace quern {

namespace {

int compare_sorted(const DatFile& a_dat, const SortedRom& a, const DatFile& b_dat, const SortedRom& b) {
  if (a.key != b.key) {
    return a.key < b.key ? -1 : 1;
  }
  return compare_rom_names(a_dat.roms[a.rom], b_dat.roms[b.rom]);
}

void list_sorted_roms(const DatFile& dat, const GameRecord& game, std::vector<SortedRom>& list) {
  list.clear();
  for (RecordIndex i = game.roms; i != k_none; i = dat.roms[i].next) {
    list.push_back(SortedRom{dat.roms[i].name.order_key(), i, static_cast<uint32_t>(list.size())});
  }
  std::sort(list.begin(), list.end(), [&dat](const SortedRom& a, const SortedRom& b) {
    int order = compare_sorted(dat, a, dat, b);
    return order != 0 ? order < 0 : a.place < b.place;
  });
}

// Only one side knows the game's romof: a romof that is neither its parent
// nor "neogeo" would need checking by hand.
bool romof_differs_from_cloneof(const GameRecord& game) { return game.cloneof != game.romof && game.romof != "neogeo"; }

// Only one side knows merge names: a merge name other than the ROM's own.
bool merge_differs_from_name(const RomRecord& rom) { return !rom.merge.empty() && rom.merge != rom.name; }

void compare_matching_roms(Comparison& c, const GameRecord& game, RecordIndex i1, RecordIndex i2) {
  const RomRecord& r1 = c.first.roms[i1];
  const RomRecord& r2 = c.second.roms[i2];
  if (c.both_have(FORMAT_MERGES) && r1.merge != r2.merge) {
    c.difference(game.name, ": ", r1.name, " has different merge names (", r1.merge, " - ", r2.merge, ")\n");
    c.note(DifferenceKind::merge, i1, i2, r1.merge.view(), r2.merge.view());
  }
  if (c.only_first_has(FORMAT_MERGES) && merge_differs_from_name(r1)) ++c.first_merge_warnings;
  if (c.only_second_has(FORMAT_MERGES) && merge_differs_from_name(r2)) ++c.second_merge_warnings;

  if (!r1.size.empty() && !r2.size.empty() && r1.size != r2.size) {
    c.difference(game.name, ": ", r1.name, " has different sizes (", r1.size, " - ", r2.size, ")\n");
    c.note(DifferenceKind::size, i1, i2, r1.size.view(), r2.size.view());
  }
  if (c.both_have(FORMAT_SIZES)) {
    if (r1.size.empty()) ++c.first_size_warnings;
    if (r2.size.empty()) ++c.second_size_warnings;
  }

  if (c.both_have(FORMAT_CRCS) && r1.crc != r2.crc) {
    c.difference(game.name, ": ", r1.name, " has different CRCs (", r1.crc, " - ", r2.crc, ")\n");
    c.note(DifferenceKind::crc, i1, i2, r1.crc.view(), r2.crc.view());
  }
}

// Hashes and status, given only by formats with hashes; a ROM without
// details has no hashes and good status.
void compare_rom_details(Comparison& c, const GameRecord& game, RecordIndex i1, RecordIndex i2) {
  const RomDetails none;
  const RomDetails& d1 = static_cast<size_t>(i1) < c.first.rom_details.size() ? c.first.rom_details[i1] : none;
  const RomDetails& d2 = static_cast<size_t>(i2) < c.second.rom_details.size() ? c.second.rom_details[i2] : none;
  const CompactText& name = c.first.roms[i1].name;
  if (hashes_differ(d1.sha1, d2.sha1)) {
    c.difference(game.name, ": ", name, " has different SHA1s (", d1.sha1, " - ", d2.sha1, ")\n");
    c.note(DifferenceKind::sha1, i1, i2, d1.sha1.view(), d2.sha1.view());
  }
  if (hashes_differ(d1.md5, d2.md5)) {
    c.difference(game.name, ": ", name, " has different MD5s (", d1.md5, " - ", d2.md5, ")\n");
    c.note(DifferenceKind::md5, i1, i2, d1.md5.view(), d2.md5.view());
  }
  const std::string_view status1 = d1.status.empty() ? std::string_view("good") : d1.status.view();
  const std::string_view status2 = d2.status.empty() ? std::string_view("good") : d2.status.view();
  if (status1 != status2) {
    c.difference(game.name, ": ", name, " has different status (", status1, " - ", status2, ")\n");
    c.note(DifferenceKind::status, i1, i2, status1, status2);
  }
}

}  // namespace

void compare_games_by_name(Comparison& c, const GameRecord& g1, const GameRecord& g2) {
  if (c.both_have(FORMAT_PARENTS) && g1.cloneof != g2.cloneof) {
    c.difference(g1.name, ": **game** has different parents ('", g1.cloneof, "' and '", g2.cloneof, "')\n");
    c.note(DifferenceKind::parent, k_none, k_none, g1.cloneof.view(), g2.cloneof.view());
  }
  if (c.both_have(FORMAT_ROMOF) && g1.romof != g2.romof) {
    c.difference(g1.name, ": **game** has different romof values ('", g1.romof, "' and '", g2.romof, "')\n");
    c.note(DifferenceKind::romof, k_none, k_none, g1.romof.view(), g2.romof.view());
  }
  if (c.only_first_has(FORMAT_ROMOF) && romof_differs_from_cloneof(g1)) ++c.first_romof_warnings;
  if (c.only_second_has(FORMAT_ROMOF) && romof_differs_from_cloneof(g2)) ++c.second_romof_warnings;

  const bool hashes = c.both_have(FORMAT_HASHES);
  list_sorted_roms(c.first, g1, c.first_sorted);
  list_sorted_roms(c.second, g2, c.second_sorted);
  size_t i = 0;
  size_t j = 0;
  while (i < c.first_sorted.size() || j < c.second_sorted.size()) {
    int order = 0;
    if (i == c.first_sorted.size()) {
      order = 1;
    } else if (j == c.second_sorted.size()) {
      order = -1;
    } else {
      order = compare_sorted(c.first, c.first_sorted[i], c.second, c.second_sorted[j]);
    }
    if (order < 0) {
      c.rom_missing(g1, c.first_sorted[i].rom, Side::first);
      ++i;
    } else if (order > 0) {
      c.rom_missing(g1, c.second_sorted[j].rom, Side::second);
      ++j;
    } else {
      compare_matching_roms(c, g1, c.first_sorted[i].rom, c.second_sorted[j].rom);
      if (hashes) compare_rom_details(c, g1, c.first_sorted[i].rom, c.second_sorted[j].rom);
      ++i;
      ++j;
    }
  }
}

}  // namespace quern
