// Disks of formats with hashes: the disks of two matching games are paired
// by name after a sort that keeps equal names in reading order, as ROMs are
// in name mode, so the log reads in disk-name order. Only SHA1s are
// compared: MD5, status and merge names of disks are not.
#include <algorithm>

#include "compare/comparison.h"
#include "dat/dat_format.h"
#include "dat/text.h"

namespace quern {

namespace {

void list_sorted_disks(const DatFile& dat, const GameRecord& game, std::vector<RecordIndex>& list) {
  list.clear();
  if (game.details == k_none) {
    return;
  }
  for (RecordIndex i = dat.game_details[game.details].disks; i != k_none; i = dat.disks[i].next) {
    list.push_back(i);
  }
  std::stable_sort(list.begin(), list.end(),
                   [&dat](RecordIndex a, RecordIndex b) { return dat.disks[a].name.compare(dat.disks[b].name) < 0; });
}

}  // namespace

bool hashes_differ(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return false;
  if (a.size() != b.size()) return true;
  for (size_t k = 0; k < a.size(); ++k) {
    if (to_lower_ascii(a[k]) != to_lower_ascii(b[k])) return true;
  }
  return false;
}

void compare_disks(Comparison& c, const GameRecord& g1, const GameRecord& g2) {
  list_sorted_disks(c.first, g1, c.first_disks);
  list_sorted_disks(c.second, g2, c.second_disks);
  size_t i = 0;
  size_t j = 0;
  while (i < c.first_disks.size() || j < c.second_disks.size()) {
    int order = 0;
    if (i == c.first_disks.size()) {
      order = 1;
    } else if (j == c.second_disks.size()) {
      order = -1;
    } else {
      order = c.first.disks[c.first_disks[i]].name.compare(c.second.disks[c.second_disks[j]].name);
    }
    if (order < 0) {
      c.difference(g1.name, ": disk ", c.first.disks[c.first_disks[i]].name, " missing in ", c.second.path, "\n");
      c.note(DifferenceKind::disk_missing, c.first_disks[i], k_none);
      ++i;
    } else if (order > 0) {
      c.difference(g1.name, ": disk ", c.second.disks[c.second_disks[j]].name, " missing in ", c.first.path, "\n");
      c.note(DifferenceKind::disk_missing, k_none, c.second_disks[j]);
      if (c.kept != nullptr) c.kept->differences.back().holder = Side::second;
      ++j;
    } else {
      const DiskRecord& d1 = c.first.disks[c.first_disks[i]];
      const DiskRecord& d2 = c.second.disks[c.second_disks[j]];
      if (hashes_differ(d1.sha1, d2.sha1)) {
        c.difference(g1.name, ": disk ", d1.name, " has different SHA1s (", d1.sha1, " - ", d2.sha1, ")\n");
        c.note(DifferenceKind::disk_sha1, c.first_disks[i], c.second_disks[j], d1.sha1.view(), d2.sha1.view());
      }
      ++i;
      ++j;
    }
  }
}

}  // namespace quern
