#include "dat/parents.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "dat/dat_format.h"
#include "dat/text.h"

namespace quern {

namespace {

void warn_unknown_parent(const GameRecord& game, Console& out) {
  out.print(cat("Warning: ", game.name, " specifies an unknown parent (", game.cloneof, ")\n\n"));
}

// Where each name stands in the games array, in ascending order, so the
// nearest game of a name before (or after) a clone is a binary search.
using NameIndex = std::unordered_map<std::string_view, std::vector<RecordIndex>>;

NameIndex index_names(const DatFile& dat) {
  NameIndex index;
  index.reserve(dat.games.size());
  for (size_t i = 0; i < dat.games.size(); ++i) {
    index[dat.games[i].name].push_back(static_cast<RecordIndex>(i));
  }
  return index;
}

RecordIndex find_parent(const NameIndex& index, const std::string& cloneof, RecordIndex clone) {
  auto found = index.find(cloneof);
  if (found == index.end()) {
    return k_none;
  }
  const std::vector<RecordIndex>& places = found->second;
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
  std::vector<GameRecord>& games = dat.games;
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

  const NameIndex index = index_names(dat);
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

void sort_games(DatFile& dat) {
  std::stable_sort(dat.games.begin(), dat.games.end(),
                   [](const GameRecord& a, const GameRecord& b) { return compare_game_names(a, b) < 0; });
}

}  // namespace quern
