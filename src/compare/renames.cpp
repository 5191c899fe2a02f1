// Renames among the missing lines of a comparison. Pairs are made in log
// order: each candidate of the first side, in turn, takes the earliest
// candidate of the second side that fits and is still free. A rename takes
// the place of the first of its two lines, and the other line goes.
#include <algorithm>

#include "compare/differences.h"
#include "dat/keyed_hash.h"
#include "dat/text.h"

namespace quern {

namespace {

int compare_ignoring_case(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t k = 0; k < n; ++k) {
    const auto x = static_cast<unsigned char>(to_lower_ascii(a[k]));
    const auto y = static_cast<unsigned char>(to_lower_ascii(b[k]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string_view sha1_of(const DatFile& dat, RecordIndex rom) {
  if (static_cast<size_t>(rom) >= dat.rom_details.size()) return {};
  return dat.rom_details[static_cast<size_t>(rom)].sha1.view();
}

void drop_folded(std::vector<Difference>& differences, size_t begin) {
  auto from = differences.begin() + static_cast<std::ptrdiff_t>(begin);
  differences.erase(std::remove_if(from, differences.end(),
                                   [](const Difference& d) { return d.kind == DifferenceKind::folded; }),
                    differences.end());
}

// A missing ROM that may be half of a rename.
struct RomCandidate {
  size_t at = 0;  // its place in the differences
  RecordIndex rom = k_none;
  std::string_view size;
  std::string_view crc;
  std::string_view sha1;
  bool taken = false;
};

int compare_size_and_crc(const RomCandidate& a, const RomCandidate& b) {
  if (int order = a.size.compare(b.size); order != 0) return order;
  return compare_ignoring_case(a.crc, b.crc);
}

// Orders a game's ROMs for the comparison of whole ROM lists.
int compare_roms(const RomRecord& a, const RomRecord& b) {
  if (int order = a.name.view().compare(b.name.view()); order != 0) return order;
  if (int order = a.size.view().compare(b.size.view()); order != 0) return order;
  return compare_ignoring_case(a.crc.view(), b.crc.view());
}

// A missing game that may be half of a rename: the sum of its ROMs' hashes
// tells most games apart, whatever the order of their ROMs; its ROMs are
// listed and sorted only when another game has the same sum.
struct GameCandidate {
  size_t at = 0;
  Side holder = Side::first;
  RecordIndex game = k_none;
  uint64_t hash = 0;
  size_t rom_count = 0;
  size_t roms_begin = 0;
  size_t roms_end = 0;
};

uint64_t rom_hash(const RomRecord& rom, std::string& scratch) {
  scratch.assign(rom.name.view());
  scratch.push_back('\0');
  scratch.append(rom.size.view());
  scratch.push_back('\0');
  for (char c : rom.crc.view()) scratch.push_back(to_lower_ascii(c));
  return siphash_1_3(HashKey{}, scratch);
}

}  // namespace

void fold_rom_renames(const DatFile& first, const DatFile& second, std::vector<Difference>& differences,
                      size_t begin) {
  bool missing_in_first = false;
  bool missing_in_second = false;
  for (size_t at = begin; at < differences.size(); ++at) {
    if (differences[at].kind != DifferenceKind::rom_missing) continue;
    (differences[at].holder == Side::first ? missing_in_second : missing_in_first) = true;
  }
  if (!missing_in_first || !missing_in_second) return;  // most games: nothing to pair
  std::vector<RomCandidate> firsts;
  std::vector<RomCandidate> seconds;
  for (size_t at = begin; at < differences.size(); ++at) {
    const Difference& d = differences[at];
    if (d.kind != DifferenceKind::rom_missing) continue;
    const bool in_first = d.holder == Side::first;
    const DatFile& dat = in_first ? first : second;
    const RecordIndex rom = in_first ? d.item1 : d.item2;
    const RomRecord& record = dat.roms[static_cast<size_t>(rom)];
    if (record.crc.empty()) continue;  // nothing to tell it by
    (in_first ? firsts : seconds).push_back(RomCandidate{at, rom, record.size.view(), record.crc.view(), sha1_of(dat, rom)});
  }
  if (firsts.empty() || seconds.empty()) return;
  std::sort(seconds.begin(), seconds.end(), [](const RomCandidate& a, const RomCandidate& b) {
    int order = compare_size_and_crc(a, b);
    return order != 0 ? order < 0 : a.at < b.at;
  });
  bool folded = false;
  for (const RomCandidate& f : firsts) {
    auto group = std::equal_range(seconds.begin(), seconds.end(), f, [](const RomCandidate& a, const RomCandidate& b) {
      return compare_size_and_crc(a, b) < 0;
    });
    // the group lies in log order, so the first that fits is the earliest
    auto fits = std::find_if(group.first, group.second, [&f](const RomCandidate& s) {
      return !s.taken && (f.sha1.empty() || s.sha1.empty() || compare_ignoring_case(f.sha1, s.sha1) == 0);
    });
    if (fits == group.second) continue;
    fits->taken = true;
    Difference& line = differences[std::min(f.at, fits->at)];
    const Difference pair = differences[f.at];
    line = make_difference(DifferenceKind::renamed, Side::first, pair.game1, pair.game2, f.rom, fits->rom, f.size, f.crc);
    differences[std::max(f.at, fits->at)].kind = DifferenceKind::folded;
    folded = true;
  }
  if (folded) drop_folded(differences, begin);
}

void sum_roms(const DatFile& dat, const GameRecord& game, Difference& missing) {
  std::string scratch;
  missing.rom_count = 0;
  missing.rom_hash = 0;
  for (RecordIndex i = game.roms; i != k_none; i = dat.roms[static_cast<size_t>(i)].next) {
    missing.rom_hash += rom_hash(dat.roms[static_cast<size_t>(i)], scratch);
    ++missing.rom_count;
  }
}

std::vector<size_t> fold_game_renames(const DatFile& first, const DatFile& second,
                                      std::vector<Difference>& differences) {
  std::vector<GameCandidate> candidates;
  for (size_t at = 0; at < differences.size(); ++at) {
    const Difference& d = differences[at];
    if (d.kind != DifferenceKind::game_missing || d.rom_count == 0) continue;
    candidates.push_back(GameCandidate{.at = at,
                                       .holder = d.holder,
                                       .game = d.holder == Side::first ? d.game1 : d.game2,
                                       .hash = d.rom_hash,
                                       .rom_count = d.rom_count});
  }
  std::sort(candidates.begin(), candidates.end(), [](const GameCandidate& a, const GameCandidate& b) {
    if (a.hash != b.hash) return a.hash < b.hash;
    if (a.rom_count != b.rom_count) return a.rom_count < b.rom_count;
    if (a.holder != b.holder) return a.holder < b.holder;
    return a.at < b.at;
  });

  std::vector<RecordIndex> roms;  // the ROMs of the candidates that need them, sorted, one game after another
  auto dat_of = [&](const GameCandidate& c) -> const DatFile& { return c.holder == Side::first ? first : second; };
  auto compare_lists = [&](const GameCandidate& a, const GameCandidate& b) {
    for (size_t k = 0; k < a.rom_count; ++k) {
      int order = compare_roms(dat_of(a).roms[static_cast<size_t>(roms[a.roms_begin + k])],
                               dat_of(b).roms[static_cast<size_t>(roms[b.roms_begin + k])]);
      if (order != 0) return order;
    }
    return 0;
  };
  std::vector<size_t> renames;
  for (size_t run = 0; run < candidates.size();) {
    size_t end = run + 1;
    while (end < candidates.size() && candidates[end].hash == candidates[run].hash &&
           candidates[end].rom_count == candidates[run].rom_count) {
      ++end;
    }
    const bool both_sides = candidates[run].holder == Side::first && candidates[end - 1].holder == Side::second;
    if (!both_sides) {
      run = end;
      continue;
    }
    for (size_t k = run; k < end; ++k) {
      GameCandidate& c = candidates[k];
      const DatFile& dat = dat_of(c);
      c.roms_begin = roms.size();
      for (RecordIndex i = dat.games[static_cast<size_t>(c.game)].roms; i != k_none; i = dat.roms[static_cast<size_t>(i)].next) {
        roms.push_back(i);
      }
      c.roms_end = roms.size();
      std::sort(roms.begin() + static_cast<std::ptrdiff_t>(c.roms_begin), roms.end(), [&dat](RecordIndex a, RecordIndex b) {
        return compare_roms(dat.roms[static_cast<size_t>(a)], dat.roms[static_cast<size_t>(b)]) < 0;
      });
    }
    // games of equal sums but other ROMs part; each side stays in log order
    std::stable_sort(candidates.begin() + static_cast<std::ptrdiff_t>(run),
                     candidates.begin() + static_cast<std::ptrdiff_t>(end),
                     [&](const GameCandidate& a, const GameCandidate& b) { return compare_lists(a, b) < 0; });
    for (size_t same = run; same < end;) {
      size_t same_end = same + 1;
      while (same_end < end && compare_lists(candidates[same], candidates[same_end]) == 0) ++same_end;
      size_t seconds = same;
      while (seconds < same_end && candidates[seconds].holder == Side::first) ++seconds;
      for (size_t f = same, s = seconds; f < seconds && s < same_end; ++f, ++s) {
        const GameCandidate& a = candidates[f];
        const GameCandidate& b = candidates[s];
        differences[std::min(a.at, b.at)] = make_difference(DifferenceKind::game_renamed, Side::first, a.game, b.game);
        differences[std::max(a.at, b.at)].kind = DifferenceKind::folded;
        renames.push_back(std::min(a.at, b.at));
      }
      same = same_end;
    }
    run = end;
  }
  // the places once the folded lines are gone
  std::sort(renames.begin(), renames.end());
  if (!renames.empty()) {
    size_t kept = 0;
    size_t next = 0;
    for (size_t at = 0; at < differences.size(); ++at) {
      if (differences[at].kind == DifferenceKind::folded) continue;
      if (next < renames.size() && renames[next] == at) renames[next++] = kept;
      differences[kept++] = differences[at];
    }
    differences.resize(kept);
  }
  return renames;
}

}  // namespace quern
