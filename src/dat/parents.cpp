#include "dat/parents.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "dat/dat_format.h"
#include "dat/name_table.h"
#include "dat/text.h"
#include "dat/threads.h"

namespace quern {

namespace {

void warn_unknown_parent(const GameRecord& game, Console& out) {
  out.print(cat("Warning: ", game.name, " specifies an unknown parent (", game.cloneof, ")\n\n"));
}

// Where each name stands in the games array. The indexes of the games of
// one name lie together in ascending order, so the nearest game of a name
// before (or after) a clone is a binary search. A table of name groups
// keeps it to a few flat arrays, whatever the game count.
class NameIndex {
 public:
  explicit NameIndex(const RecordVector<GameRecord>& games) : m_games(games) {
    std::vector<uint32_t> group_of(games.size());
    m_groups.reserve(games.size());
    for (size_t i = 0; i < games.size(); ++i) {
      NameTable::Place place = m_groups.find(games[i].name, group_name());
      if (place.found == k_none) {
        place.found = static_cast<RecordIndex>(m_first.size());
        m_groups.insert(place, place.found);
        m_first.push_back(static_cast<RecordIndex>(i));
      }
      group_of[i] = static_cast<uint32_t>(place.found);
    }
    // counting sort of the game indexes by group, keeping them ascending
    m_begin.assign(m_first.size() + 1, 0);
    for (uint32_t group : group_of) ++m_begin[group + 1];
    for (size_t g = 1; g < m_begin.size(); ++g) m_begin[g] += m_begin[g - 1];
    std::vector<uint32_t> next(m_begin.begin(), m_begin.end() - 1);
    m_places.resize(games.size());
    for (size_t i = 0; i < games.size(); ++i) {
      m_places[next[group_of[i]]++] = static_cast<RecordIndex>(i);
    }
  }

  // The indexes of the games named name, ascending; empty when none.
  std::span<const RecordIndex> places(std::string_view name) const {
    RecordIndex group = m_groups.find(name, group_name()).found;
    if (group == k_none) {
      return {};
    }
    return std::span<const RecordIndex>(m_places).subspan(m_begin[group], m_begin[group + 1] - m_begin[group]);
  }

 private:
  struct GroupName {
    const NameIndex& index;
    std::string_view operator()(RecordIndex group) const { return index.m_games[index.m_first[group]].name; }
  };
  GroupName group_name() const { return GroupName{*this}; }

  const RecordVector<GameRecord>& m_games;
  NameTable m_groups;                // each name to its group number
  std::vector<RecordIndex> m_first;  // per group: the first game of its name
  std::vector<uint32_t> m_begin;     // per group: where its places start; one more at the end
  std::vector<RecordIndex> m_places;
};

RecordIndex find_parent(const NameIndex& index, std::string_view cloneof, RecordIndex clone) {
  std::span<const RecordIndex> places = index.places(cloneof);
  auto after = std::upper_bound(places.begin(), places.end(), clone);
  // skip the clone itself when it bears the name
  auto before = std::lower_bound(places.begin(), places.end(), clone);
  if (before != places.begin()) {
    return *(before - 1);
  }
  return after != places.end() ? *after : k_none;
}

}  // namespace

int resolve_parents(DatFile& dat, std::string_view game_filter, Console& out) {
  RecordVector<GameRecord>& games = dat.games;
  if ((dat.format_flags & FORMAT_NO_PARENT_CHECK) != 0 && !games.empty() && !games[0].cloneof.empty()) {
    warn_unknown_parent(games[0], out);
    dat.parent_count = 0;
    return 0;
  }
  if (!game_filter.empty() && games.size() == 1 && games[0].name == game_filter && !games[0].cloneof.empty() &&
      games[0].cloneof != games[0].name) {
    warn_unknown_parent(games[0], out);
    dat.parent_count = 0;
    return 0;
  }

  const NameIndex index(games);
  int parents = 0;
  int errors = 0;
  for (size_t i = 0; i < games.size(); ++i) {
    GameRecord& game = games[i];
    if (game.name == "neogeo") {
      game.flags |= GAME_NEOGEO;
    }
    if (game.cloneof.empty()) {
      continue;
    }
    RecordIndex parent_index = find_parent(index, game.cloneof, static_cast<RecordIndex>(i));
    if (parent_index != k_none) {
      GameRecord& parent = games[parent_index];
      game.parent_description = parent.description;
      if ((parent.flags & GAME_NEOGEO) != 0) {
        game.flags |= GAME_NEOGEO;
      }
      if ((parent.flags & GAME_HAS_CLONES) == 0) {
        parent.flags |= GAME_HAS_CLONES;
        ++parents;
      }
    } else if (game.cloneof == "pc") {
      game.parent_description = "IBM PC";
    } else {
      out.print(cat("Error: ", game.name, " specifies an invalid parent (", game.cloneof, ")\n"));
      ++errors;
    }
  }
  dat.parent_count = parents;
  return errors;
}

void print_summary(const DatFile& dat, Console& out) {
  std::string text;
  append_text(text, "Name:      ", dat.path, "\n");
  append_text(text, "Type:      ", dat.description, "\n\n");
  append_text(text, "Games:     ", dat.game_count - dat.resource_count, " (", dat.parent_count, " parents, ",
              dat.clone_count, " clones, ",
              dat.game_count - dat.parent_count - dat.clone_count - dat.resource_count, " other)\n");
  append_text(text, "Resources: ", dat.resource_count, "\n");
  append_text(text, "ROMs:      ", dat.rom_count, " (", dat.resource_rom_count, " for resources)\n");
  append_text(text, "Samples:   ", dat.sample_count, "\n");
  text.append(79, '-');
  text.push_back('\n');
  out.print(text);
}

int compare_game_names(const GameRecord& a, const GameRecord& b) { return a.name.compare(b.name); }

int compare_rom_names(const RomRecord& a, const RomRecord& b) { return a.name.compare(b.name); }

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
// ahead of their move.
constexpr size_t k_games_ahead = 8;

// Below this many games a part is not worth a thread of its own.
constexpr size_t k_least_games_per_part = 16384;

// The sort entries of every game, in name order. Large lists are cut into
// parts whose entries are made and sorted on threads of their own, and the
// sorted parts are then merged pairwise, also on several threads.
std::vector<SortEntry> sorted_entries(const RecordVector<GameRecord>& games) {
  const size_t count = games.size();
  std::vector<SortEntry> order(count);
  const EntryOrder before{games};
  const size_t parts = std::min<size_t>(worker_threads(), std::max<size_t>(1, count / k_least_games_per_part));
  std::vector<size_t> bounds(parts + 1);
  for (size_t part = 0; part <= parts; ++part) bounds[part] = count * part / parts;
  run_parts(static_cast<unsigned>(parts), [&](unsigned part) {
    for (size_t i = bounds[part]; i < bounds[part + 1]; ++i) order[i] = sort_entry(games, i);
    std::sort(order.begin() + static_cast<ptrdiff_t>(bounds[part]),
              order.begin() + static_cast<ptrdiff_t>(bounds[part + 1]), before);
  });
  for (size_t width = 1; width < parts; width *= 2) {
    const size_t merges = (parts + 2 * width - 1) / (2 * width);
    run_parts(static_cast<unsigned>(merges), [&](unsigned merge) {
      const size_t first = merge * 2 * width;
      const size_t middle = std::min(first + width, parts);
      const size_t last = std::min(first + 2 * width, parts);
      std::inplace_merge(order.begin() + static_cast<ptrdiff_t>(bounds[first]),
                         order.begin() + static_cast<ptrdiff_t>(bounds[middle]),
                         order.begin() + static_cast<ptrdiff_t>(bounds[last]), before);
    });
  }
  return order;
}

}  // namespace

void sort_games(DatFile& dat) {
  // Sorts small keys and then moves every game once, rather than moving
  // whole records at every step.
  RecordVector<GameRecord>& games = dat.games;
  std::vector<SortEntry> order = sorted_entries(games);
  // game source[i] goes to place i
  std::vector<RecordIndex> source(order.size());
  for (size_t i = 0; i < order.size(); ++i) source[i] = order[i].game;
  std::vector<SortEntry>().swap(order);
  // Follow each cycle of that permutation, holding one game aside, and
  // mark the places filled. The games lie scattered, so the game a few
  // steps further along the cycle is asked for ahead of its move.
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
#if defined(__GNUC__)
        const char* bytes = reinterpret_cast<const char*>(games.data() + ahead);
        for (size_t line = 0; line < sizeof(GameRecord); line += 64) __builtin_prefetch(bytes + line);
#endif
      }
      games[at] = std::move(games[from]);
      at = from;
    }
  }
}

}  // namespace quern
