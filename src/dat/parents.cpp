#include "dat/parents.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "dat/dat_format.h"
#include "dat/name_table.h"
#include "dat/text.h"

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

RecordIndex find_parent(const NameIndex& index, const std::string& cloneof, RecordIndex clone) {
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

// The first eight bytes of a name, the first one highest and missing ones
// zero: ordering the keys orders the names wherever the keys differ.
uint64_t name_key(const std::string& name) {
  uint64_t key = 0;
  for (size_t i = 0; i < 8; ++i) {
    key = (key << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
  }
  return key;
}

}  // namespace

void sort_games(DatFile& dat) {
  // Sorts small keys and then moves every game once, rather than moving
  // whole records at every step; equal names keep their file order.
  RecordVector<GameRecord>& games = dat.games;
  struct Entry {
    uint64_t key;
    RecordIndex game;
  };
  std::vector<Entry> order(games.size());
  for (size_t i = 0; i < games.size(); ++i) {
    order[i] = {name_key(games[i].name), static_cast<RecordIndex>(i)};
  }
  std::sort(order.begin(), order.end(), [&](const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;
    int names = compare_game_names(games[a.game], games[b.game]);
    return names != 0 ? names < 0 : a.game < b.game;
  });
  // game order[i].game goes to place i: follow each cycle of that
  // permutation, holding one game aside, and mark the places filled
  for (size_t start = 0; start < order.size(); ++start) {
    if (order[start].game == static_cast<RecordIndex>(start)) {
      continue;
    }
    GameRecord held = std::move(games[start]);
    size_t at = start;
    for (;;) {
      const auto from = static_cast<size_t>(order[at].game);
      order[at].game = static_cast<RecordIndex>(at);
      if (from == start) {
        games[at] = std::move(held);
        break;
      }
      games[at] = std::move(games[from]);
      at = from;
    }
  }
}

}  // namespace quern
