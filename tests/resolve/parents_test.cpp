/*
 * Short hand-written game lists go through resolve_parents and sort_games, and a hand-filled set
 * of counts through print_summary; what comes out is compared with literals. make_dat turns Game
 * rows into a DatFile in memory, and its format flags help decide whether parents are resolved or
 * merely warned about. The calls change that same DatFile, so the tests read parent descriptions,
 * marks, counts and order back from it, and messages from the Console.
 */
#include "resolve/parents.h"
#include "resolve/summary.h"
#include "resolve/sort.h"

#include <gtest/gtest.h>

#include "dat/dat_format.h"
#include "dat/text.h"
#include "test_support.h"
#include "dat/colliding_names.h"

namespace quern {
namespace {

// One row of a list. An empty cloneof makes the game no clone, and the defaults let a row give
// just its first two fields.
struct Game {
  const char* name;
  const char* cloneof;
  const char* description = "";
  int32_t flags = 0;
};

// The DatFile keeps a pointer to its format. That pointer outlives this function because
// format_with stores its formats for the rest of the program.
DatFile make_dat(std::initializer_list<Game> games, uint32_t format_flags = 0x27f) {
  DatFile dat;
  dat.path = "test.dat";
  dat.format = &testing::format_with("MAME Listinfo", format_flags);
  for (const Game& g : games) {
    GameRecord record;
    record.name = g.name;
    record.cloneof = g.cloneof;
    record.description = g.description;
    record.flags = g.flags;
    dat.games.push_back(record);
  }
  dat.game_count = static_cast<int32_t>(dat.games.size());
  return dat;
}

TEST(ParentResolution, LinksClonesBothWays) {
  DatFile dat = make_dat({{"clone1", "parent"}, {"parent", "", "The Parent"}, {"clone2", "parent"}});
  Console out;
  EXPECT_EQ(resolve_parents(dat, "", out), 0);
  EXPECT_EQ(out.text(), "");
  // This counts games that have clones, not links: two clones name the one parent, so it is 1.
  EXPECT_EQ(dat.parent_count, 1);
  EXPECT_EQ(dat.games[0].parent_description, "The Parent");
  EXPECT_EQ(dat.games[2].parent_description, "The Parent");
  // Compared whole, not masked, so a second flag set by mistake would fail here too.
  EXPECT_EQ(dat.games[1].flags, GAME_HAS_CLONES);
}

TEST(ParentResolution, NearestEarlierGameOfTheNameWins) {
  // The clone at index 2 has a namesake on either side at the same distance. Index 1 wins, because
  // a game after the clone counts only when none comes before it.
  DatFile dat = make_dat({{"p", "", "first"}, {"p", "", "second"}, {"c", "p"}, {"p", "", "third"}});
  Console out;
  resolve_parents(dat, "", out);
  EXPECT_EQ(dat.games[2].parent_description, "second");

  // With no earlier game of the name, the first one after the clone is taken: index 1, not 2.
  DatFile later = make_dat({{"c", "p"}, {"p", "", "near"}, {"p", "", "far"}});
  resolve_parents(later, "", out);
  EXPECT_EQ(later.games[0].parent_description, "near");
}

TEST(ParentResolution, WholeDescriptionIsCopied) {
  std::string long_description(300, 'd');
  DatFile dat = make_dat({{"p", "", long_description.c_str()}, {"c", "p"}});
  Console out;
  resolve_parents(dat, "", out);
  EXPECT_EQ(dat.games[1].parent_description, long_description);
}

TEST(ParentResolution, MissingParentsAreErrors) {
  DatFile dat = make_dat({{"a", "gone"}, {"b", "pc"}, {"c", "lost"}});
  Console out;
  // Three clones lack a parent in the list, but "pc" is accepted as a name of its own with a fixed
  // description, so two errors remain. No game gained a clone, hence a parent_count of 0.
  EXPECT_EQ(resolve_parents(dat, "", out), 2);
  EXPECT_EQ(out.text(),
            "Error: a specifies an invalid parent (gone)\n"
            "Error: c specifies an invalid parent (lost)\n");
  EXPECT_EQ(dat.games[1].parent_description, "IBM PC");
  EXPECT_EQ(dat.parent_count, 0);
}

TEST(ParentResolution, NeogeoMarkFollowsVisitOrder) {
  // The mark passes from parent to clone in one walk through the list: late takes it from neogeo,
  // then grandchild from late. Resolving in another order, or a second walk, would change which
  // games carry it.
  DatFile dat = make_dat({{"early", "neogeo"}, {"neogeo", ""}, {"late", "neogeo"}, {"grandchild", "late"}});
  Console out;
  EXPECT_EQ(resolve_parents(dat, "", out), 0);
  EXPECT_EQ(dat.games[0].flags & GAME_NEOGEO, 0);  // visited before neogeo got its mark
  EXPECT_EQ(dat.games[1].flags & GAME_NEOGEO, GAME_NEOGEO);
  EXPECT_EQ(dat.games[2].flags & GAME_NEOGEO, GAME_NEOGEO);
  EXPECT_EQ(dat.games[3].flags & GAME_NEOGEO, GAME_NEOGEO);
  // The two parents are neogeo, with two clones, and late, with one.
  EXPECT_EQ(dat.parent_count, 2);
}

TEST(ParentResolution, SkippedForms) {
  // A skipped resolve returns 0 and prints this single warning. It names the first clone alone,
  // even when, as in the first block, the second game's parent is missing too.
  const char* warning = "Warning: a specifies an unknown parent (gone)\n\n";
  {
    SCOPED_TRACE("no parent check and the first game is a clone");
    DatFile dat = make_dat({{"a", "gone"}, {"b", "missing"}}, 0x291);
    Console out;
    EXPECT_EQ(resolve_parents(dat, "", out), 0);
    EXPECT_EQ(out.text(), warning);
  }
  {
    SCOPED_TRACE("no parent check, first game not a clone: resolved");
    // The flags are those of the block above. Having a first game that is no clone is enough for
    // the list to be resolved, so the missing parent is an error again.
    DatFile dat = make_dat({{"b", ""}, {"a", "gone"}}, 0x291);
    Console out;
    EXPECT_EQ(resolve_parents(dat, "", out), 1);
  }
  {
    SCOPED_TRACE("one clone selected by the filter");
    DatFile dat = make_dat({{"a", "gone"}});
    Console out;
    // The filter argument makes the difference: the same one-game list with an empty filter gives
    // an error in the last block.
    EXPECT_EQ(resolve_parents(dat, "a", out), 0);
    EXPECT_EQ(out.text(), warning);
    EXPECT_EQ(dat.parent_count, 0);
  }
  {
    SCOPED_TRACE("one clone without a filter is resolved");
    DatFile dat = make_dat({{"a", "gone"}});
    Console out;
    EXPECT_EQ(resolve_parents(dat, "", out), 1);
  }
}

TEST(Summary, PrintsTheCounts) {
  DatFile dat;
  dat.path = "x.dat";
  dat.format = &testing::format_with("MAME Listinfo", 0);
  // Resources are part of game_count, so the summary shows 10 - 2 = 8 games, of which 8 - 3 - 4 =
  // 1 is neither parent nor clone. The ROM total is printed as it stands, with the 5 for resources
  // included.
  dat.game_count = 10;
  dat.resource_count = 2;
  dat.parent_count = 3;
  dat.clone_count = 4;
  dat.rom_count = 57;
  dat.resource_rom_count = 5;
  dat.sample_count = 6;
  Console out;
  print_summary(dat, out);
  EXPECT_EQ(out.text(),
            "Name:      x.dat\n"
            "Type:      MAME Listinfo\n\n"
            "Games:     8 (3 parents, 4 clones, 1 other)\n"
            "Resources: 2\n"
            "ROMs:      57 (5 for resources)\n"
            "Samples:   6\n" +
                std::string(79, '-') + "\n");
}

TEST(Ordering, BytewiseAndStable) {
  // Bytes compare as unsigned values: "B" (0x42) comes before "a" (0x61), and 0xe9 comes last,
  // where a signed comparison would put it first. The descriptions "1" and "2" tell the two games
  // named "b" apart, to show that they keep their order.
  DatFile dat = make_dat({{"b", "", "1"}, {"\xe9t\xe9", ""}, {"B", ""}, {"b", "", "2"}, {"ab", ""}, {"a", ""}});
  sort_games(dat);
  std::vector<std::string> names;
  for (const GameRecord& g : dat.games) names.push_back(g.name + g.description);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "ab", "b1", "b2", "\xe9t\xe9"}));
}

// Names with one 64-bit std::hash value: the index must neither mix them
// up nor pile them onto one slot (its probe count is tested in NameTable).
TEST(ParentResolution, FindsParentsAmongNamesOfOneUnkeyedHash) {
  const std::vector<std::string> names = testing::full_hash_collisions(10);
  DatFile dat = make_dat({});
  for (size_t i = 0; i < names.size(); ++i) {
    GameRecord clone;
    clone.name = cat("c", i);
    clone.cloneof = names[i];
    GameRecord parent;
    parent.name = names[i];
    parent.description = cat("d", i);
    // half the clones come before their parent, half after
    if (i % 2 == 0) dat.games.push_back(clone);
    dat.games.push_back(parent);
    if (i % 2 == 1) dat.games.push_back(clone);
  }
  Console out;
  EXPECT_EQ(resolve_parents(dat, "", out), 0) << out.text();
  EXPECT_EQ(dat.parent_count, static_cast<int32_t>(names.size()));
  for (const GameRecord& game : dat.games) {
    if (game.cloneof.empty()) continue;
    // Clone and parent share the index i in their names and descriptions, so the clone "c3" must
    // have found "d3". Taking a parent with another name of the same hash would give another
    // number.
    ASSERT_EQ(game.parent_description, cat("d", game.name.view().substr(1))) << game.name.view();
  }
}

}  // namespace
}  // namespace quern
