#include "resolve/parents.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "dat/dat_format.h"
#include "dat/keyed_hash.h"
#include "dat/name_table.h"
#include "dat/text.h"
#include "memory/page_hints.h"
#include "parallel/thread_pool.h"

namespace quern {

namespace {

void warn_unknown_parent(const GameRecord& game, Console& out) {
  out.print(cat("Warning: ", game.name, " specifies an unknown parent (", game.cloneof, ")\n\n"));
}

void report_invalid_parent(const GameRecord& game, Console& out) {
  out.print(cat("Error: ", game.name, " specifies an invalid parent (", game.cloneof, ")\n"));
}

// Nearest game before the clone among the ascending places of its parent's
// name, else the first after it; never the clone itself.
RecordIndex nearest_place(std::span<const RecordIndex> places, RecordIndex clone) {
  auto after = std::upper_bound(places.begin(), places.end(), clone);
  auto before = std::lower_bound(places.begin(), places.end(), clone);
  if (before != places.begin()) {
    return *(before - 1);
  }
  return after != places.end() ? *after : k_none;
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

// The games in file order on one thread: the order that defines every result.
int resolve_in_order(DatFile& dat, Console& out) {
  RecordVector<GameRecord>& games = dat.games;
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
    RecordIndex parent_index = nearest_place(index.places(game.cloneof), static_cast<RecordIndex>(i));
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
      report_invalid_parent(game, out);
      ++errors;
    }
  }
  dat.parent_count = parents;
  return errors;
}

// Below this many games for each, more threads cost more than they save.
constexpr size_t k_least_games_per_member = 4096;

unsigned members_for(size_t games, unsigned threads) {
  if (threads == 0) threads = worker_threads();
  return static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(threads, games / k_least_games_per_member)));
}

// How far ahead of their turn records lying apart are asked for.
constexpr size_t k_records_ahead = 16;

// The name index cut into shards by the names' keyed hash, each built by a
// thread of its own from the hashes all threads computed, and searched by
// all at once: the lookups only read.
class ShardedNameIndex {
 public:
  ShardedNameIndex(const RecordVector<GameRecord>& games, unsigned shards)
      : m_games(games), m_key(random_hash_key()), m_hashes(new uint64_t[games.size()]), m_shards(shards),
        m_counts(size_t{shards} * shards, 0) {}

  // Step one, for the games [begin, end) of member.
  void hash_games(size_t begin, size_t end, unsigned member) {
    // counted here, not in m_counts, where the members' counts share cache lines
    std::vector<uint32_t> counts(m_shards.size(), 0);
    for (size_t i = begin; i < end; ++i) {
#if defined(__GNUC__)
      // the next lookups read the clone's parent name too
      if (i + k_records_ahead < end) {
        QUERN_PREFETCH(&m_games[i + k_records_ahead].name);
        QUERN_PREFETCH(&m_games[i + k_records_ahead].cloneof);
      }
#endif
      m_hashes[i] = siphash_1_3(m_key, m_games[i].name);
      ++counts[shard_of(m_hashes[i])];
    }
    std::copy(counts.begin(), counts.end(), m_counts.begin() + static_cast<ptrdiff_t>(member * m_shards.size()));
  }

  // Step two: the games of one shard, in file order.
  void build_shard(unsigned shard) {
    Shard& s = m_shards[shard];
    size_t count = 0;
    for (size_t member = 0; member < m_shards.size(); ++member) count += m_counts[member * m_shards.size() + shard];
    size_t slots = 16;
    while (slots < 2 * count) slots *= 2;
    s.slots.assign(slots, Slot{});
    const size_t mask = slots - 1;
    std::vector<uint32_t> group_of;
    group_of.reserve(count);
    std::vector<RecordIndex> members;
    members.reserve(count);
    for (size_t i = 0; i < m_games.size(); ++i) {
      const uint64_t hash = m_hashes[i];
      if (shard_of(hash) != shard) continue;
      const auto tag = static_cast<uint32_t>(hash);
      // the game's record is read only when a tag matches: most names are new
      size_t at = tag & mask;
      while (s.slots[at].group != k_none &&
             (s.slots[at].tag != tag || m_games[s.first[s.slots[at].group]].name != m_games[i].name)) {
        at = (at + 1) & mask;
      }
      if (s.slots[at].group == k_none) {
        s.slots[at] = Slot{tag, static_cast<RecordIndex>(s.first.size())};
        s.first.push_back(static_cast<RecordIndex>(i));
      }
      group_of.push_back(static_cast<uint32_t>(s.slots[at].group));
      members.push_back(static_cast<RecordIndex>(i));
    }
    // counting sort of the shard's games by group, keeping them ascending
    s.begin.assign(s.first.size() + 1, 0);
    for (uint32_t group : group_of) ++s.begin[group + 1];
    for (size_t g = 1; g < s.begin.size(); ++g) s.begin[g] += s.begin[g - 1];
    std::vector<uint32_t> next(s.begin.begin(), s.begin.end() - 1);
    s.places.resize(members.size());
    for (size_t k = 0; k < members.size(); ++k) s.places[next[group_of[k]]++] = members[k];
  }

  // Once every shard is built, the hashes are no longer needed.
  void drop_hashes() { m_hashes.reset(); }

  // The indexes of the games named name, ascending; empty when none.
  std::span<const RecordIndex> places(std::string_view name) const {
    const uint64_t hash = siphash_1_3(m_key, name);
    const Shard& s = m_shards[shard_of(hash)];
    const auto tag = static_cast<uint32_t>(hash);
    const size_t mask = s.slots.size() - 1;
    for (size_t at = tag & mask;; at = (at + 1) & mask) {
      const Slot& slot = s.slots[at];
      if (slot.group == k_none) return {};
      if (slot.tag == tag && m_games[s.first[slot.group]].name == name) {
        return std::span<const RecordIndex>(s.places).subspan(s.begin[slot.group],
                                                              s.begin[slot.group + 1] - s.begin[slot.group]);
      }
    }
  }

 private:
  struct Slot {
    uint32_t tag = 0;  // the low bits of the name's hash, which pick its first slot
    RecordIndex group = k_none;
  };
  struct Shard {
    std::vector<Slot> slots;  // a power of two of them, at most half full
    std::vector<RecordIndex> first;  // per group: the first game of its name
    std::vector<uint32_t> begin;     // per group: where its places start; one more at the end
    std::vector<RecordIndex> places;
  };

  // The high bits pick the shard, the low ones the slot.
  unsigned shard_of(uint64_t hash) const {
    return static_cast<unsigned>(((hash >> 32) * m_shards.size()) >> 32);
  }

  const RecordVector<GameRecord>& m_games;
  HashKey m_key;
  std::unique_ptr<uint64_t[]> m_hashes;  // per game: its name's hash; left uninitialised for the members to fill
  std::vector<Shard> m_shards;
  std::vector<uint32_t> m_counts;  // per member and shard: the games that member hashed into it
};

// What the threads found for a game, besides its parent's index.
constexpr RecordIndex k_pc_parent = -2;
constexpr RecordIndex k_invalid_parent = -3;

// Gives each clone its parent's description. The records lie scattered, so
// those a few pairs ahead are asked for before their turn.
void copy_descriptions(RecordVector<GameRecord>& games, std::span<const std::pair<RecordIndex, RecordIndex>> pairs) {
  constexpr size_t k_texts_ahead = 8;
  for (size_t k = 0; k < pairs.size(); ++k) {
#if defined(__GNUC__)
    if (k + k_records_ahead < pairs.size()) {
      QUERN_PREFETCH_WRITE(&games[pairs[k + k_records_ahead].first].parent_description);
      QUERN_PREFETCH(&games[pairs[k + k_records_ahead].second].description);
    }
    if (k + k_texts_ahead < pairs.size()) {
      // the count of holders lies just before the text
      QUERN_PREFETCH_WRITE(games[pairs[k + k_texts_ahead].second].description.data() - sizeof(size_t));
    }
#endif
    games[pairs[k].first].parent_description = games[pairs[k].second].description;
  }
}

// The same results as resolve_in_order, on a team: the threads hash the
// names, build the index's shards, find every clone's parent, mark the
// parents and spread the neogeo mark; the threads then copy the
// descriptions and set the flags. A parent's description is copied only by
// the member its stored value falls to, since the count of its holders is
// not atomic.
//
// The neogeo mark a clone sees is its parent's as file order left it: a
// later parent's as read, an earlier one's final mark. A member knows that
// mark for the parents in its own range; a clone whose mark waits on a game
// of an earlier range takes it in a second, short pass in file order.
int resolve_on_team(DatFile& dat, unsigned members, Console& out) {
  RecordVector<GameRecord>& games = dat.games;
  const size_t count = games.size();
  ShardedNameIndex index(games, members);
  // left uninitialised, so that the members' first writes, not one thread, take the fresh pages
  std::unique_ptr<RecordIndex[]> parent_of(new RecordIndex[count]);
  std::unique_ptr<uint8_t[]> neogeo(new uint8_t[count]);
  std::unique_ptr<RecordIndex[]> mark_of(new RecordIndex[count]);  // the earlier game whose mark it takes, if any
  std::unique_ptr<uint8_t[]> has_clones(new uint8_t[count]);
  // per member and copier: the clones whose parent's description it copies, with the parent
  std::vector<std::vector<std::pair<RecordIndex, RecordIndex>>> copies(size_t{members} * members);
  std::vector<std::vector<RecordIndex>> invalid(members);  // per member: clones whose parent is missing
  std::vector<std::vector<RecordIndex>> waiting(members);  // per member: clones whose mark waits on an earlier range
  std::vector<int> parents(members, 0);
  std::atomic<bool> any_waiting{false};
  std::atomic<bool> copies_in_order{false};
  run_team(members, [&](Team& team, unsigned member) {
    const unsigned size = team.size();
    const size_t begin = count * member / size;
    const size_t end = count * (member + 1) / size;
    index.hash_games(begin, end, member);
    std::fill(has_clones.get() + begin, has_clones.get() + end, uint8_t{0});
    team.arrive_and_wait();
    for (unsigned shard = member; shard < members; shard += size) index.build_shard(shard);
    team.arrive_and_wait();
    if (member == 0) index.drop_hashes();
    bool held_texts = false;
    for (size_t i = begin; i < end; ++i) {
      const GameRecord& game = games[i];
      neogeo[i] = (game.flags & GAME_NEOGEO) != 0 || game.name == "neogeo";
      mark_of[i] = k_none;
      if (game.cloneof.empty()) {
        parent_of[i] = k_none;
        continue;
      }
      // a clone that already holds a text gives it up as it takes the new one
      held_texts = held_texts || !game.parent_description.empty();
      const RecordIndex parent = nearest_place(index.places(game.cloneof), static_cast<RecordIndex>(i));
      if (parent == k_none) {
        parent_of[i] = game.cloneof == "pc" ? k_pc_parent : k_invalid_parent;
        if (parent_of[i] == k_invalid_parent) invalid[member].push_back(static_cast<RecordIndex>(i));
        continue;
      }
      parent_of[i] = parent;
      std::atomic_ref<uint8_t>(has_clones[parent]).store(1, std::memory_order_relaxed);
      if (neogeo[i] == 0) {
        if (static_cast<size_t>(parent) > i) {
          neogeo[i] = (games[parent].flags & GAME_NEOGEO) != 0;  // flags change only after this step
        } else if (static_cast<size_t>(parent) >= begin) {
          neogeo[i] = neogeo[parent];
          mark_of[i] = mark_of[parent];
        } else {
          mark_of[i] = parent;
        }
        if (mark_of[i] != k_none) waiting[member].push_back(static_cast<RecordIndex>(i));
      }
      const std::string_view description = games[parent].description;
      if (!description.empty()) {
        const auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(description.data()));
        const uint64_t spread = (value >> 4) * 0x9e3779b97f4a7c15ull;
        const auto copier = static_cast<unsigned>(((spread >> 32) * size) >> 32);
        copies[size_t{member} * members + copier].emplace_back(static_cast<RecordIndex>(i), parent);
      }
    }
    if (!waiting[member].empty()) any_waiting.store(true);
    if (held_texts) copies_in_order.store(true);
    team.arrive_and_wait();
    if (any_waiting.load()) {
      if (member == 0) {
        // the ranges in order, so each mark taken is final
        for (unsigned from = 1; from < size; ++from) {
          for (RecordIndex clone : waiting[from]) neogeo[clone] = neogeo[mark_of[clone]];
        }
      }
      team.arrive_and_wait();
    }
    const bool in_order = copies_in_order.load();
    if (in_order) {
      // every copy on member 0
      if (member == 0) {
        for (unsigned from = 0; from < size; ++from) {
          for (unsigned copier = 0; copier < size; ++copier) copy_descriptions(games, copies[size_t{from} * members + copier]);
        }
      }
    } else {
      for (unsigned from = 0; from < size; ++from) copy_descriptions(games, copies[size_t{from} * members + member]);
    }
    int marked = 0;
    for (size_t i = begin; i < end; ++i) {
      GameRecord& game = games[i];
      if (neogeo[i] != 0) game.flags |= GAME_NEOGEO;
      if (has_clones[i] != 0 && (game.flags & GAME_HAS_CLONES) == 0) {
        game.flags |= GAME_HAS_CLONES;
        ++marked;
      }
    }
    parents[member] = marked;
    if (!in_order || member == 0) {
      for (size_t i = in_order ? 0 : begin; i < (in_order ? count : end); ++i) {
        if (parent_of[i] == k_pc_parent) games[i].parent_description = "IBM PC";
      }
    }
  });
  int errors = 0;
  for (const std::vector<RecordIndex>& clones : invalid) {
    for (RecordIndex clone : clones) report_invalid_parent(games[clone], out);
    errors += static_cast<int>(clones.size());
  }
  dat.parent_count = 0;
  for (int marked : parents) dat.parent_count += marked;
  return errors;
}

}  // namespace

int resolve_parents(DatFile& dat, std::string_view game_filter, Console& out, unsigned threads) {
  RecordVector<GameRecord>& games = dat.games;
  if ((dat.format->flags & FORMAT_NO_PARENT_CHECK) != 0 && !games.empty() && !games[0].cloneof.empty()) {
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
  const unsigned members = members_for(games.size(), threads);
  return members == 1 ? resolve_in_order(dat, out) : resolve_on_team(dat, members, out);
}

}  // namespace quern
