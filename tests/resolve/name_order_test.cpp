// Parent lookup and game ordering on many games sharing names and long
// common prefixes, checked against plain readings of the two rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "resolve/parents.h"
#include "resolve/sort.h"
#include "test_support.h"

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
  dat.format = &quern::testing::format_with("", 0x27f);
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

namespace quern {
namespace {

// Lists big enough for every thread count below to get a thread per part.
constexpr size_t k_team_games = 40000;
const unsigned k_thread_counts[] = {2, 3, 5, 8};

enum class Shape {
  equal_names,      // few names, each borne by many games
  clones_first,     // every clone before its parent
  parents_missing,  // clones of names no game bears, and of "pc"
  neogeo_chains,    // clones of neogeo and of its clones, some marked when read
  one_cycle,        // sorting moves every game one place along one cycle
  two_cycles,       // sorting swaps neighbours
  sorted,
  reversed,
};

std::string numbered(const char* prefix, size_t i) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06zu", i);
  return prefix + std::string(digits);
}

DatFile shaped_dat(Shape shape, size_t count, unsigned seed) {
  std::mt19937 random(seed);
  DatFile dat;
  dat.format = &quern::testing::format_with("", 0x27f);
  // runs of neighbours share one stored description, as inheriting games do
  SharedText description;
  for (size_t i = 0; i < count; ++i) {
    GameRecord game;
    if (i % 5 != 1) description = "game " + std::to_string(i);
    game.description = description;
    switch (shape) {
      case Shape::equal_names:
        game.name = k_names[random() % k_names.size()];
        if (random() % 2 == 0) game.cloneof = k_names[random() % k_names.size()];
        break;
      case Shape::clones_first:
        game.name = i < count / 2 ? numbered("clone", i) : numbered("parent", i - count / 2);
        if (i < count / 2) game.cloneof = numbered("parent", random() % (count / 2));
        break;
      case Shape::parents_missing:
        game.name = numbered("game", i);
        if (i % 3 == 0) game.cloneof = numbered("gone", i);
        if (i % 3 == 1) game.cloneof = i % 2 == 0 ? "pc" : numbered("game", random() % count);
        break;
      case Shape::neogeo_chains:
        game.name = i == count / 3 ? "neogeo" : numbered("neo", i);
        if (i % 7 == 0) game.flags |= GAME_NEOGEO;
        if (i % 4 == 0) game.flags |= GAME_HAS_CLONES;
        if (i != count / 3 && random() % 3 != 0) {
          // neogeo itself, or a game before or after, which may have a parent in turn
          game.cloneof = random() % 4 == 0 ? std::string("neogeo") : numbered("neo", random() % count);
        }
        break;
      case Shape::one_cycle:
        game.name = numbered("g", (i + 1) % count);
        break;
      case Shape::two_cycles:
        game.name = numbered("g", i ^ 1);
        break;
      case Shape::sorted:
        game.name = numbered("g", i);
        break;
      case Shape::reversed:
        game.name = numbered("g", count - i);
        break;
    }
    if (i % 11 == 0) game.name = std::string(game.name) + std::string(20, 'x');  // held apart from the record
    dat.games.push_back(game);
  }
  dat.game_count = static_cast<int32_t>(count);
  return dat;
}

const Shape k_shapes[] = {Shape::equal_names, Shape::clones_first, Shape::parents_missing, Shape::neogeo_chains,
                          Shape::one_cycle,   Shape::two_cycles,   Shape::sorted,          Shape::reversed};

struct Resolved {
  int errors = 0;
  int32_t parents = 0;
  std::string messages;
  DatFile dat;
};

Resolved resolved(Shape shape, unsigned threads) {
  Resolved r;
  r.dat = shaped_dat(shape, k_team_games, 3);
  Console out;
  r.errors = resolve_parents(r.dat, "", out, threads);
  r.parents = r.dat.parent_count;
  r.messages = out.text();
  return r;
}

// Every game as one line: what resolving and sorting leave in it.
std::vector<std::string> game_lines(const DatFile& dat) {
  std::vector<std::string> lines;
  for (const GameRecord& game : dat.games) {
    lines.push_back(game.name + "|" + std::string(game.description) + "|" + game.cloneof + "|" +
                    std::string(game.parent_description) + "|" + std::to_string(game.flags) + "|" +
                    std::to_string(game.parent_description.holders()) + "|" + std::to_string(game.name.holders()));
  }
  return lines;
}

TEST(NameOrder, ResolvingOnSeveralThreadsGivesTheOneThreadResults) {
  for (Shape shape : k_shapes) {
    const Resolved one = resolved(shape, 1);
    const std::vector<std::string> expected = game_lines(one.dat);
    for (unsigned threads : k_thread_counts) {
      SCOPED_TRACE(::testing::Message() << "shape " << static_cast<int>(shape) << ", " << threads << " threads");
      const Resolved many = resolved(shape, threads);
      EXPECT_EQ(many.errors, one.errors);
      EXPECT_EQ(many.parents, one.parents);
      EXPECT_EQ(many.messages, one.messages);
      const std::vector<std::string> found = game_lines(many.dat);
      ASSERT_EQ(found.size(), expected.size());
      size_t differing = 0;
      for (size_t i = 0; i < found.size(); ++i) {
        if (found[i] != expected[i] && differing++ < 3) ADD_FAILURE() << "game " << i << ": " << found[i] << " != " << expected[i];
      }
      EXPECT_EQ(differing, 0u);
    }
  }
}

// The shapes must put the rules to work, or the comparison above proves little.
TEST(NameOrder, ResolvingShapesExerciseEveryRule) {
  const Resolved missing = resolved(Shape::parents_missing, 1);
  EXPECT_GT(missing.errors, 1000);
  EXPECT_NE(missing.messages.find("specifies an invalid parent (gone"), std::string::npos);
  size_t pcs = 0;
  for (const GameRecord& game : missing.dat.games) pcs += game.parent_description == "IBM PC";
  EXPECT_GT(pcs, 1000u);

  const Resolved neogeo = resolved(Shape::neogeo_chains, 1);
  size_t marked = 0;
  size_t unmarked_clones_of_neogeo = 0;
  for (const GameRecord& game : neogeo.dat.games) {
    if ((game.flags & GAME_NEOGEO) != 0 && game.cloneof != "neogeo") ++marked;
    if ((game.flags & GAME_NEOGEO) == 0 && game.cloneof == "neogeo") ++unmarked_clones_of_neogeo;
  }
  EXPECT_GT(marked, 1000u);
  EXPECT_GT(unmarked_clones_of_neogeo, 100u);  // visited before neogeo got its mark
}

TEST(NameOrder, SortingOnSeveralThreadsGivesTheOneThreadOrder) {
  for (Shape shape : k_shapes) {
    DatFile one = shaped_dat(shape, k_team_games, 9);
    sort_games(one, 1);
    const std::vector<std::string> expected = game_lines(one);
    for (unsigned threads : k_thread_counts) {
      SCOPED_TRACE(::testing::Message() << "shape " << static_cast<int>(shape) << ", " << threads << " threads");
      DatFile many = shaped_dat(shape, k_team_games, 9);
      sort_games(many, threads);
      const std::vector<std::string> found = game_lines(many);
      ASSERT_EQ(found.size(), expected.size());
      size_t differing = 0;
      for (size_t i = 0; i < found.size(); ++i) {
        if (found[i] != expected[i] && differing++ < 3) ADD_FAILURE() << "place " << i << ": " << found[i] << " != " << expected[i];
      }
      EXPECT_EQ(differing, 0u);
    }
  }
}

// The one-thread order itself: bytewise by name, equal names in file order.
TEST(NameOrder, OneThreadSortOfTheShapesIsStable) {
  for (Shape shape : k_shapes) {
    DatFile dat = shaped_dat(shape, k_team_games, 9);
    std::vector<std::string> expected = game_lines(dat);
    std::stable_sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
      return a.substr(0, a.find('|')) < b.substr(0, b.find('|'));
    });
    sort_games(dat, 1);
    SCOPED_TRACE(static_cast<int>(shape));
    EXPECT_TRUE(game_lines(dat) == expected);
  }
}

}  // namespace
}  // namespace quern
