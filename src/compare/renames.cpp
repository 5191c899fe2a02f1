// Renames among the missing lines of a comparison. Pairs are made in log
// order: each candidate of the first side, in turn, takes the earliest
// candidate of the second side that fits and is still free. A rename takes
// the place of the first of its two lines, and the other line is left out.
#include <algorithm>
#include <array>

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

// A missing game that may be half of a rename, told by its ROMs' count and
// two sums of their hashes under keys drawn for the run: games with the same
// ROMs, in whatever order, have the same sums, and no input can be made to
// give other ROMs the same 128 bits.
struct GameCandidate {
  size_t at = 0;  // its place in the whole log
  Difference* line = nullptr;
  Side holder = Side::first;
  RecordIndex game = k_none;
  uint32_t rom_count = 0;
  uint64_t hash = 0;
  uint64_t check = 0;
};

bool same_roms(const GameCandidate& a, const GameCandidate& b) {
  return a.hash == b.hash && a.check == b.check && a.rom_count == b.rom_count;
}

const std::array<HashKey, 2>& rom_keys() {
  static const std::array<HashKey, 2> keys{random_hash_key(), random_hash_key()};
  return keys;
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
  thread_local std::string scratch;
  const std::array<HashKey, 2>& keys = rom_keys();
  missing.rom_count = 0;
  missing.rom_hash = 0;
  missing.rom_check = 0;
  for (RecordIndex i = game.roms; i != k_none; i = dat.roms[static_cast<size_t>(i)].next) {
    const RomRecord& rom = dat.roms[static_cast<size_t>(i)];
    scratch.assign(rom.name.view());
    scratch.push_back('\0');
    scratch.append(rom.size.view());
    scratch.push_back('\0');
    for (char c : rom.crc.view()) scratch.push_back(to_lower_ascii(c));
    missing.rom_hash += siphash_1_3(keys[0], scratch);
    missing.rom_check += siphash_1_3(keys[1], scratch);
    ++missing.rom_count;
  }
}

std::vector<Difference*> fold_game_renames(std::vector<std::vector<Difference>>& differences) {
  std::vector<GameCandidate> candidates;
  size_t at = 0;
  for (std::vector<Difference>& range : differences) {
    for (Difference& d : range) {
      ++at;
      if (d.kind != DifferenceKind::game_missing || d.rom_count == 0) continue;
      candidates.push_back(GameCandidate{.at = at,
                                         .line = &d,
                                         .holder = d.holder,
                                         .game = d.holder == Side::first ? d.game1 : d.game2,
                                         .rom_count = d.rom_count,
                                         .hash = d.rom_hash,
                                         .check = d.rom_check});
    }
  }
  std::sort(candidates.begin(), candidates.end(), [](const GameCandidate& a, const GameCandidate& b) {
    if (a.hash != b.hash) return a.hash < b.hash;
    if (a.check != b.check) return a.check < b.check;
    if (a.rom_count != b.rom_count) return a.rom_count < b.rom_count;
    if (a.holder != b.holder) return a.holder < b.holder;
    return a.at < b.at;
  });
  std::vector<Difference*> renames;
  for (size_t run = 0; run < candidates.size();) {
    size_t end = run + 1;
    while (end < candidates.size() && same_roms(candidates[run], candidates[end])) ++end;
    // the first side's games come first in the run, each side in log order
    size_t seconds = run;
    while (seconds < end && candidates[seconds].holder == Side::first) ++seconds;
    for (size_t f = run, s = seconds; f < seconds && s < end; ++f, ++s) {
      const GameCandidate& a = candidates[f];
      const GameCandidate& b = candidates[s];
      Difference* first_line = a.at < b.at ? a.line : b.line;
      Difference* other_line = a.at < b.at ? b.line : a.line;
      *first_line = make_difference(DifferenceKind::game_renamed, Side::first, a.game, b.game);
      other_line->kind = DifferenceKind::folded;
      renames.push_back(first_line);
    }
    run = end;
  }
  return renames;
}

}  // namespace quern
