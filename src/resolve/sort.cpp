// Sorting the games by name: small keys are sorted, and then every game is
// moved once, along the cycles of the sorting permutation, rather than
// moving whole records at every step of a sort.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "resolve/sort.h"
#include "memory/page_hints.h"
#include "parallel/thread_pool.h"

namespace quern {

namespace {

// The first sixteen bytes of a name as two numbers, the first byte highest
// and missing ones zero: ordering the keys orders the names wherever the
// keys differ, and few names share their first sixteen bytes.
struct SortEntry {
  uint64_t high;
  uint64_t low;
  RecordIndex game;
};

SortEntry sort_entry(const RecordVector<GameRecord>& games, size_t game) {
  const std::string_view name = games[game].name;
  uint64_t key[2] = {0, 0};
  for (size_t i = 0; i < 16; ++i) {
    const unsigned byte = i < name.size() ? static_cast<unsigned char>(name[i]) : 0u;
    key[i / 8] = (key[i / 8] << 8) | byte;
  }
  return SortEntry{key[0], key[1], static_cast<RecordIndex>(game)};
}

// By name, equal names in file order: no two entries are equal, so every
// way of sorting gives the same order.
struct EntryOrder {
  const RecordVector<GameRecord>& games;
  bool operator()(const SortEntry& a, const SortEntry& b) const {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    int names = compare_game_names(games[a.game], games[b.game]);
    return names != 0 ? names < 0 : a.game < b.game;
  }
};

// How far along a cycle of the sorting permutation games are asked for
// ahead of their move: following the cycle, and reading the list of it.
constexpr size_t k_games_ahead = 8;
constexpr size_t k_listed_games_ahead = 16;

void prefetch_game(const GameRecord& game) {
#if defined(__GNUC__)
  const char* bytes = reinterpret_cast<const char*>(&game);
  for (size_t line = 0; line < sizeof(GameRecord); line += 64) QUERN_PREFETCH(bytes + line);
  QUERN_PREFETCH(bytes + sizeof(GameRecord) - 1);  // the record need not start a line
#else
  (void)game;
#endif
}

// One thread: sorts the entries, then follows each cycle of the
// permutation, holding one game aside and marking the places filled. The
// games lie scattered, so the game a few steps further along the cycle is
// prefetched of its move.
void sort_in_order(RecordVector<GameRecord>& games) {
  std::vector<SortEntry> order(games.size());
  for (size_t i = 0; i < games.size(); ++i) order[i] = sort_entry(games, i);
  std::sort(order.begin(), order.end(), EntryOrder{games});
  // game source[i] goes to place i
  std::vector<RecordIndex> source(order.size());
  for (size_t i = 0; i < order.size(); ++i) source[i] = order[i].game;
  std::vector<SortEntry>().swap(order);
  for (size_t start = 0; start < source.size(); ++start) {
    if (source[start] == static_cast<RecordIndex>(start)) {
      continue;
    }
    GameRecord held = std::move(games[start]);
    size_t at = start;
    size_t ahead = start;
    for (size_t step = 0; step < k_games_ahead; ++step) ahead = static_cast<size_t>(source[ahead]);
    for (;;) {
      const auto from = static_cast<size_t>(source[at]);
      source[at] = static_cast<RecordIndex>(at);
      if (from == start) {
        games[at] = std::move(held);
        break;
      }
      if (ahead != start) {
        ahead = static_cast<size_t>(source[ahead]);
        prefetch_game(games[ahead]);
      }
      games[at] = std::move(games[from]);
      at = from;
    }
  }
}

// Below this many games for each, more threads cost more than they save.
constexpr size_t k_least_games_per_member = 4096;
// Below this many games to move for each, the moves stay on fewer threads.
constexpr size_t k_least_moves_per_member = 1024;
// Entries each member's sorted part offers for choosing where the merged
// ranges are cut.
constexpr size_t k_samples_per_part = 32;

// The places that change, listed cycle after cycle, each cycle in the order
// its games move (place list[k] takes the game at place list[k + 1]), the
// first place of each cycle flagged.
constexpr uint32_t k_cycle_start = 0x80000000u;

// A stretch of a cycle that a segment boundary cut: its first game waits
// in temporaries[held] before the moves, and its last place takes
// temporaries[takes], the first game of the cycle's next stretch.
struct Stretch {
  size_t begin;
  size_t end;
  size_t takes;
};

// The moves along the cycles, cut into one segment of the list per member.
// A cycle inside one segment is walked as on one thread; a cycle cut by
// segment boundaries is walked in stretches, which never touch each
// other's places, so all segments move at once.
class CycleMoves {
 public:
  // Lists the cycles of source (game source[i] goes to place i), which it
  // uses up, and sets aside the first game of every stretch.
  CycleMoves(RecordVector<GameRecord>& games, std::span<RecordIndex> source, size_t moves, unsigned segments)
      : m_games(games) {
    m_list.reserve(moves);
    segments = static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(segments, moves / k_least_moves_per_member)));
    m_bounds.resize(segments + 1);
    for (size_t s = 0; s <= segments; ++s) m_bounds[s] = moves * s / segments;
    size_t boundary = 1;  // the next inner boundary a cycle may cross
    for (size_t start = 0; start < source.size(); ++start) {
      if (source[start] == static_cast<RecordIndex>(start)) continue;
      const size_t cycle_begin = m_list.size();
      size_t at = start;
      uint32_t flag = k_cycle_start;
      do {
        m_list.push_back(static_cast<uint32_t>(at) | flag);
        flag = 0;
        const auto from = static_cast<size_t>(source[at]);
        source[at] = static_cast<RecordIndex>(at);
        at = from;
      } while (at != start);
      const size_t cycle_end = m_list.size();
      while (boundary < segments && m_bounds[boundary] <= cycle_begin) ++boundary;
      if (boundary < segments && m_bounds[boundary] < cycle_end) {
        const size_t first = m_stretches.size();
        size_t begin = cycle_begin;
        for (; boundary < segments && m_bounds[boundary] < cycle_end; ++boundary) {
          m_stretches.push_back(Stretch{begin, m_bounds[boundary], m_stretches.size() + 1});
          begin = m_bounds[boundary];
        }
        m_stretches.push_back(Stretch{begin, cycle_end, first});
      }
    }
    m_held.resize(m_stretches.size());
    for (size_t k = 0; k < m_stretches.size(); ++k) m_held[k] = std::move(m_games[place(m_stretches[k].begin)]);
  }

  unsigned segments() const { return static_cast<unsigned>(m_bounds.size() - 1); }

  void move_segment(unsigned segment) {
    const size_t end = m_bounds[segment + 1];
    auto stretch = std::lower_bound(m_stretches.begin(), m_stretches.end(), m_bounds[segment],
                                    [](const Stretch& s, size_t at) { return s.begin < at; });
    for (size_t at = m_bounds[segment]; at < end;) {
      if (stretch != m_stretches.end() && stretch->begin == at) {
        move_along(at, stretch->end - 1);
        m_games[place(stretch->end - 1)] = std::move(m_held[stretch->takes]);
        at = stretch->end;
        ++stretch;
        continue;
      }
      // a whole cycle, which ends at the next flagged place
      size_t last = at + 1;
      while (last < m_list.size() && (m_list[last] & k_cycle_start) == 0) ++last;
      GameRecord held = std::move(m_games[place(at)]);
      move_along(at, last - 1);
      m_games[place(last - 1)] = std::move(held);
      at = last;
    }
  }

 private:
  size_t place(size_t k) const { return m_list[k] & ~k_cycle_start; }

  // Places list[begin] ... list[last - 1] each take the game of the next place.
  void move_along(size_t begin, size_t last) {
    for (size_t k = begin; k < last; ++k) {
      if (k + k_listed_games_ahead < m_list.size()) prefetch_game(m_games[place(k + k_listed_games_ahead)]);
      m_games[place(k)] = std::move(m_games[place(k + 1)]);
    }
  }

  RecordVector<GameRecord>& m_games;
  std::vector<uint32_t> m_list;
  std::vector<size_t> m_bounds;  // per segment: where it starts in the list; one more at the end
  std::vector<Stretch> m_stretches;  // in list order
  std::vector<GameRecord> m_held;  // per stretch: its first game, set aside
};

// Merges the sorted runs into out, which has room for all of them.
void merge_runs(std::vector<std::span<const SortEntry>>& runs, const EntryOrder& before, RecordIndex* out) {
  // a heap of the runs by their first entry, the least on top
  auto later = [&](const std::span<const SortEntry>& a, const std::span<const SortEntry>& b) {
    return before(b.front(), a.front());
  };
  std::erase_if(runs, [](const std::span<const SortEntry>& run) { return run.empty(); });
  std::make_heap(runs.begin(), runs.end(), later);
  while (!runs.empty()) {
    std::pop_heap(runs.begin(), runs.end(), later);
    std::span<const SortEntry>& run = runs.back();
    *out++ = run.front().game;
    run = run.subspan(1);
    if (run.empty()) {
      runs.pop_back();
    } else {
      std::push_heap(runs.begin(), runs.end(), later);
    }
  }
}

// On a team: each member sorts the entries of one part of the games; the
// sorted parts are cut at entries sampled from all of them, and each member
// merges one range of entries into place; the cycles are then listed on one
// thread and the games moved on all.
void sort_on_team(RecordVector<GameRecord>& games, unsigned members) {
  const size_t count = games.size();
  const EntryOrder before{games};
  // left uninitialised, so that the members' first writes, not one thread, take the fresh pages
  std::unique_ptr<SortEntry[]> order(new SortEntry[count]);
  std::vector<SortEntry> samples;
  std::vector<SortEntry> cuts;  // between the merged ranges
  std::unique_ptr<RecordIndex[]> source(new RecordIndex[count]);
  std::vector<size_t> moves(members, 0);
  std::unique_ptr<CycleMoves> cycles;
  run_team(members, [&](Team& team, unsigned member) {
    const unsigned size = team.size();
    auto part_begin = [&](unsigned part) { return count * part / size; };
    const size_t begin = part_begin(member);
    const size_t end = part_begin(member + 1);
    for (size_t i = begin; i < end; ++i) {
#if defined(__GNUC__)
      // the records, and then the long names kept apart from them
      if (i + 2 * k_games_ahead < end) QUERN_PREFETCH(&games[i + 2 * k_games_ahead].name);
      if (i + k_games_ahead < end) QUERN_PREFETCH(games[i + k_games_ahead].name.data());
#endif
      order[i] = sort_entry(games, i);
    }
    std::sort(order.get() + begin, order.get() + end, before);
    team.arrive_and_wait();
    if (member == 0) {
      for (unsigned part = 0; part < size; ++part) {
        const size_t length = part_begin(part + 1) - part_begin(part);
        for (size_t k = 0; k < k_samples_per_part && length > 0; ++k) {
          samples.push_back(order[part_begin(part) + (2 * k + 1) * length / (2 * k_samples_per_part)]);
        }
      }
      std::sort(samples.begin(), samples.end(), before);
      for (unsigned range = 1; range < size; ++range) cuts.push_back(samples[samples.size() * range / size]);
    }
    team.arrive_and_wait();
    // this member's range: the entries from cut member - 1 to cut member
    std::vector<std::span<const SortEntry>> runs;
    size_t out = 0;
    for (unsigned part = 0; part < size; ++part) {
      const SortEntry* first = order.get() + part_begin(part);
      const SortEntry* last = order.get() + part_begin(part + 1);
      const auto from = member == 0 ? first : std::lower_bound(first, last, cuts[member - 1], before);
      const auto to = member + 1 == size ? last : std::lower_bound(first, last, cuts[member], before);
      out += static_cast<size_t>(from - first);
      runs.emplace_back(from, to);
    }
    const size_t out_begin = out;
    for (const auto& run : runs) out += run.size();
    merge_runs(runs, before, source.get() + out_begin);
    size_t moved = 0;
    for (size_t i = out_begin; i < out; ++i) moved += source[i] != static_cast<RecordIndex>(i);
    moves[member] = moved;
    team.arrive_and_wait();
    if (member == 0) {
      order.reset();
      size_t all_moves = 0;
      for (size_t m : moves) all_moves += m;
      cycles = std::make_unique<CycleMoves>(games, std::span<RecordIndex>(source.get(), count), all_moves, size);
      source.reset();
    }
    team.arrive_and_wait();
    if (member < cycles->segments()) cycles->move_segment(member);
  });
}

}  // namespace

void sort_games(DatFile& dat, unsigned threads) {
  if (threads == 0) threads = worker_threads();
  const unsigned members =
      static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(threads, dat.games.size() / k_least_games_per_member)));
  if (members == 1) {
    sort_in_order(dat.games);
  } else {
    sort_on_team(dat.games, members);
  }
}

int compare_game_names(const GameRecord& a, const GameRecord& b) { return a.name.compare(b.name); }

int compare_rom_names(const RomRecord& a, const RomRecord& b) { return a.name.compare(b.name); }

}  // namespace quern
