// Parent lookup and game ordering on many games sharing names and long
// common prefixes, checked against plain readings of the two rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "dat/parents.h"

namespace quern {
namespace {

using namespace std::string_literals;

// Names that differ only late, in letter case, by a NUL or by a high byte,
// or that are prefixes of each other.
const std::vector<std::string> k_names = {
    "a", "ab", "a\0"s, "a\0b"s, "abcdefgh", "abcdefghi", "abcdefgH", "abcdefgh\0"s, "\xe9t\xe9", "\xe9",
    "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOQ", "", "z", "neogeo", "pacman", "pacmanjp", "pacmanj\xff",
};

DatFile random_dat(std::mt19937& random, size_t games, bool clones) {
  DatFile dat;
  dat.format_flags = 0x27f;
  for (size_t i = 0; i < games; ++i) {
    GameRecord game;
    game.name = k_names[random() % k_names.size()];
    game.description = "game " + std::to_string(i);
    if (clones && random() % 3 == 0) game.cloneof = k_names[random() % k_names.size()];
    dat.games.push_back(game);
  }
  dat.game_count = static_cast<int32_t>(games);
  return dat;
}

// The parent of a clone: the nearest game of that name before it, else the
// first one after it.
const GameRecord* reference_parent(const DatFile& dat, size_t clone) {
  for (size_t i = clone; i-- > 0;) {
    if (dat.games[i].name == dat.games[clone].cloneof) return &dat.games[i];
  }
  for (size_t i = clone + 1; i < dat.games.size(); ++i) {
    if (dat.games[i].name == dat.games[clone].cloneof) return &dat.games[i];
  }
  return nullptr;
}

TEST(NameOrder, ParentsAmongManyGamesOfOneName) {
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    DatFile dat = random_dat(random, 300, true);
    std::vector<std::string> expected;
    for (size_t i = 0; i < dat.games.size(); ++i) {
      const GameRecord& game = dat.games[i];
      if (game.cloneof.empty()) continue;
      const GameRecord* parent = reference_parent(dat, i);
      expected.push_back(parent != nullptr ? parent->description
                         : game.cloneof == "pc" ? "IBM PC"
                                                : "invalid");
    }
    Console out;
    resolve_parents(dat, "", out);
    std::vector<std::string> found;
    for (const GameRecord& game : dat.games) {
      if (game.cloneof.empty()) continue;
      found.push_back(game.parent_description.empty() ? "invalid" : game.parent_description);
    }
    SCOPED_TRACE(round);
    EXPECT_EQ(found, expected);
  }
}

TEST(NameOrder, SortIsBytewiseAndKeepsFileOrderOfEqualNames) {
  std::mt19937 random(11);
  for (size_t games : {0, 1, 2, 17, 500}) {
    DatFile dat = random_dat(random, games, false);
    RecordVector<GameRecord> expected = dat.games;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const GameRecord& a, const GameRecord& b) { return compare_game_names(a, b) < 0; });
    sort_games(dat);
    SCOPED_TRACE(games);
    ASSERT_EQ(dat.games.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(dat.games[i].name, expected[i].name);
      EXPECT_EQ(dat.games[i].description, expected[i].description);
    }
  }
}

// Enough games for the sort to be cut into parts sorted on several threads
// and merged, with names that differ only past their sixteenth byte.
TEST(NameOrder, LargeSortInPartsIsBytewiseAndStable) {
  std::vector<std::string> names = k_names;
  for (const char* tail : {"", "a", "b", "B", "\xff", "aa"}) {
    names.push_back("abcdefghijklmnop"s + tail);
    names.push_back("abcdefghijklmnop\0"s + tail);
  }
  std::mt19937 random(5);
  DatFile dat;
  for (size_t i = 0; i < 100000; ++i) {
    GameRecord game;
    game.name = names[random() % names.size()];
    game.description = "game " + std::to_string(i);
    dat.games.push_back(game);
  }
  RecordVector<GameRecord> expected = dat.games;
  std::stable_sort(expected.begin(), expected.end(),
                   [](const GameRecord& a, const GameRecord& b) { return compare_game_names(a, b) < 0; });
  sort_games(dat);
  ASSERT_EQ(dat.games.size(), expected.size());
  size_t misplaced = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (dat.games[i].name != expected[i].name || dat.games[i].description != expected[i].description) ++misplaced;
  }
  EXPECT_EQ(misplaced, 0u);
}

}  // namespace
}  // namespace quern
