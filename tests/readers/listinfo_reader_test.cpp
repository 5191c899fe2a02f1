/*
 * Loads Listinfo blocks from short texts and compares the records, counters and messages they
 * leave. testing::load_text picks the reader from the text itself, so MESS and System16 input
 * passes through the same call. Its result also reflects the step that resolves parents, which
 * fills clone counts and parent descriptions and reports bad links. The last two tests look past
 * the values at storage: they compare data() pointers and holders() to show that inherited text is
 * shared and not copied.
 */
#include <gtest/gtest.h>

#include "formats/format_registry.h"
#include "test_support.h"

namespace quern {
namespace {

using testing::dump_dat;
using testing::load_text;

TEST(ListinfoReader, LoadsBlocksAndResolvesParents) {
  testing::Loaded loaded = load_text(
      "game (\n"
      "\tname pacman\n"
      "\tdescription \"Pac-Man\"\n"
      "\tyear 1980\n"
      "\trom ( name a.bin size 00001024 crc 1234abcd )\n"
      "\tchip ( type cpu name Z80 )\n"
      ")\n"
      "game (\n"
      "\tname puckman\n"
      "\tdescription \"PuckMan\"\n"
      "\tcloneof pacman\n"
      "\tromof pacman\n"
      "\trom ( name b.bin merge a.bin size 0 crc 1 )\n"
      ")\n");
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  // The chip statement leaves no ROM behind. Sizes lose their leading zeros, 00001024 to 1024, and
  // a size of 0 becomes empty, while a crc of 1 is padded to 00000001.
  EXPECT_EQ(dump_dat(loaded.dat),
            "game pacman|Pac-Man|||" "|2\n"
            "  rom a.bin||1024|1234abcd\n"
            "game puckman|PuckMan|pacman|pacman||0\n"
            "  rom b.bin|a.bin||00000001\n");
  EXPECT_EQ(loaded.dat.game_count, 2);
  EXPECT_EQ(loaded.dat.clone_count, 1);
  EXPECT_EQ(loaded.dat.parent_count, 1);
  EXPECT_EQ(loaded.dat.rom_count, 2);
  // No statement in puckman gives this text; it is taken from the game that cloneof names once the
  // links are resolved.
  EXPECT_EQ(loaded.dat.games[1].parent_description, "Pac-Man");
}

TEST(ListinfoReader, RomStatementKeys) {
  struct Case {
    const char* label;
    std::string statement;
    std::string rom;  // name|merge|size|crc
  };
  // A crc is padded on the left to eight characters, 1a2b to 00001a2b, but one of nine is not cut.
  // An empty quoted crc still becomes eight zeros, whereas a missing crc key leaves the field
  // empty. Keys are found by name and not by position, so unknown pairs such as region cpu1 may
  // stand between them.
  const Case cases[] = {
      {"any order", "rom ( crc 1a2b size 12 name x )", "x||12|00001a2b"},
      {"quoted name keeps its blank", "rom ( name \"my file.bin\" size 1 crc 0 )", "my file.bin||1|00000000"},
      {"other pairs passed over", "rom ( name a region cpu1 offs 0 size 4 crc ff )", "a||4|000000ff"},
      {"crc32 key, case kept", "rom ( name a crc32 ABCDEF12 )", "a|||ABCDEF12"},
      {"empty crc pads to eight zeros", "rom ( name a crc \"\" )", "a|||00000000"},
      {"long crc stays whole", "rom ( name a crc 123456789 )", "a|||123456789"},
      {"size of zeros is empty", "rom ( name a size 0000 )", "a|||"},
      {"keys missing", "rom ( )", "|||"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = load_text("game (\n\tname g\n\t" + c.statement + "\n)\n");
    EXPECT_EQ(dump_dat(loaded.dat), "game g||||" "|0\n  rom " + c.rom + "\n");
  }
}

TEST(ListinfoReader, Descriptions) {
  struct Case {
    const char* label;
    std::string line;
    std::string description;
  };
  // Quotes decide how far a value reaches: without them it ends at the first blank, so Pac Man
  // gives Pac. Inside them a parenthesis or a keyword is plain text.
  const Case cases[] = {
      {"quoted leading blanks skipped", "description \"  Pac-Man\"", "Pac-Man"},
      {"unquoted value is one token", "description Pac Man", "Pac"},
      {"a closing parenthesis does not end the block", "description \")Odd\"", ")Odd"},
      {"a keyword inside is not a statement", "description \"romof neogeo\"", "romof neogeo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = load_text("game (\n\tname g\n\t" + c.line + "\n)\n");
    // Stops the test here if no game was stored, as games[0] below would then read past the end.
    ASSERT_EQ(loaded.dat.games.size(), 1u);
    EXPECT_EQ(loaded.dat.games[0].description, c.description);
    EXPECT_EQ(loaded.dat.games[0].flags, 0);
  }
}

// A description stays in force until another block sets one, while cloneof, romof and sampleof
// start empty in each block. If they carried over too, c and b would show neogeo as their romof.
TEST(ListinfoReader, DescriptionCarriesOverButLinksDoNot) {
  testing::Loaded loaded = load_text(
      "game (\n name a\n description \"First\"\n cloneof a\n romof neogeo\n sampleof a\n)\n"
      "game (\n)\n"  // never selected: no name statement
      "game (\n name c\n)\n"
      "resource (\n name b\n rom ( name r size 1 crc 2 )\n)\n");
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  // The cloneof field of a is empty because it named itself, yet its sampleof a is kept.
  EXPECT_EQ(dump_dat(loaded.dat),
            "game a|First||neogeo|a|1\n"   // naming itself as parent is no clone
            "game c|First||||0\n"
            "game b|First||||4\n"
            "  rom r||1|00000002\n");
  EXPECT_EQ(loaded.dat.clone_count, 0);
  EXPECT_EQ(loaded.dat.resource_count, 1);
  EXPECT_EQ(loaded.dat.resource_rom_count, 1);
}

TEST(ListinfoReader, Samples) {
  // The value of a sample is the rest of the line as it stands, with quotes and the trailing
  // blank. The keyword has to be followed by a blank: the line with a tab adds no sample, so the
  // count is 2.
  testing::Loaded loaded = load_text(
      "game (\n\tname g\n\tsampleof g\n\tsample \"a b.wav\" \n\tsample\tignored.wav\n\tsample c.wav\n)\n");
  EXPECT_EQ(dump_dat(loaded.dat), "game g||||g|0\n  sample \"a b.wav\" \n  sample c.wav\n");
  EXPECT_EQ(loaded.dat.sample_count, 2);
}

// Each game has one ROM, so in the filter cases the ROM count equals the number of games selected.
const char* k_family =
    "game (\n name parent\n rom ( name p size 1 crc 1 )\n sample s\n)\n"
    "game (\n name clone\n cloneof parent\n rom ( name c size 1 crc 1 )\n)\n"
    "game (\n name other\n rom ( name o size 1 crc 1 )\n)\n";

TEST(ListinfoReader, GameFilterSelectsEntries) {
  struct Case {
    const char* label;
    const char* filter;
    int clones;
    std::string names;
    int roms;
  };
  // With the filter parent and the clones flag set, clone comes along through its cloneof while
  // other stays out, which gives 2 ROMs. The flag has no effect without a filter.
  const Case cases[] = {
      {"no filter", "", 0, "parent clone other ", 3},
      {"clones flag alone changes nothing", "", 1, "parent clone other ", 3},
      {"one game", "parent", 0, "parent ", 1},
      {"with its clones", "parent", 1, "parent clone ", 2},
      {"a clone alone", "clone", 0, "clone ", 1},
      {"filter is case-sensitive", "PARENT", 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = load_text(k_family, LoadOptions{c.filter, c.clones});
    EXPECT_EQ(loaded.result, 0) << loaded.messages;
    std::string names;
    for (const GameRecord& g : loaded.dat.games) names += g.name + " ";
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(loaded.dat.rom_count, c.roms);
  }
  // Selecting the clone alone leaves its parent out of the load. That is a warning, and the result
  // stays 0, unlike the unknown parents of an unfiltered load, which fail it.
  testing::Loaded clone = load_text(k_family, {"clone", 0});
  EXPECT_EQ(clone.messages, "Warning: clone specifies an unknown parent (parent)\n\n");
}

TEST(ListinfoReader, CrLfLoadsLikeLf) {
  std::string lf = k_family;
  std::string crlf;
  // Puts a CR before each LF, so the two texts differ in nothing but their line ends.
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(dump_dat(load_text(crlf).dat), dump_dat(load_text(lf).dat));
}

TEST(ListinfoReader, MessMachinesAreGames) {
  // The machine block makes the text MESS Listinfo, but the record is stored and dumped as a game.
  testing::Loaded loaded = load_text("machine (\n\tname coco\n\tdescription \"Color Computer\"\n)\n");
  ASSERT_EQ(loaded.result, 0);
  EXPECT_EQ(loaded.dat.format->description, "MESS Listinfo");
  EXPECT_EQ(dump_dat(loaded.dat), "game coco|Color Computer||||0\n");
}

TEST(ListinfoReader, UnclosedBlockStoresNoGameButCountsItsRoms) {
  // ROMs are counted as their statements are read, a game when its block closes. The second block
  // has no close, so r and s make 2 ROMs beside 1 game.
  testing::Loaded loaded = load_text("game (\n name a\n rom ( name r )\n)\ngame (\n name b\n rom ( name s )\n");
  EXPECT_EQ(loaded.dat.game_count, 1);
  EXPECT_EQ(loaded.dat.rom_count, 2);
}

// Both bad links are reported, so the check goes on after the first error.
TEST(ListinfoReader, InvalidParentFailsTheLoad) {
  testing::Loaded loaded = load_text("game (\n name a\n cloneof x\n)\ngame (\n name b\n cloneof y\n)\n");
  EXPECT_EQ(loaded.result, 2);
  EXPECT_EQ(loaded.messages,
            "Error: a specifies an invalid parent (x)\n"
            "Error: b specifies an invalid parent (y)\n");
}

TEST(ListinfoReader, LongValuesAreKeptWhole) {
  std::string name(3000, 'n');
  std::string description(5000, 'd');
  testing::Loaded loaded =
      load_text("game (\n name " + name + "\n description \"" + description + "\"\n rom ( name " + name + " )\n)\n");
  ASSERT_EQ(loaded.dat.games.size(), 1u);
  EXPECT_EQ(loaded.dat.games[0].name, name);
  EXPECT_EQ(loaded.dat.games[0].description, description);
  EXPECT_EQ(loaded.dat.roms[0].name, name);
}

TEST(ListinfoReader, RealEmulatorList) {
  std::string path = testing::realdat_path("mame-0.37b5-listinfo.dat");
  // The list is optional test data; where it is not installed the test is skipped and does not
  // fail.
  if (path.empty()) GTEST_SKIP() << testing::realdat_missing("mame-0.37b5-listinfo.dat");
  testing::Loaded loaded = testing::load_file(path);
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  EXPECT_EQ(loaded.dat.game_count, 2272);
  EXPECT_EQ(loaded.dat.resource_count, 1);
  EXPECT_GT(loaded.dat.clone_count, 0);
  EXPECT_GT(loaded.dat.sample_count, 0);
}

// A long description that clones take from their parent, or that games
// without a description statement inherit, is stored once: a file of a few
// megabytes must not grow into gigabytes of copies.
TEST(ListinfoReader, ADescriptionIsStoredOnceHoweverManyGamesCarryIt) {
  const std::string long_description(100000, 'd');
  // The description has no quotes, which works because it holds no blank and so is a single token.
  std::string text = "game (\n\tname p\n\tdescription " + long_description + "\n)\n";
  constexpr int k_games = 300;
  for (int i = 0; i < k_games; ++i) {
    // every other game is a clone; none has a description statement
    text += "game (\n\tname g" + std::to_string(i) + (i % 2 == 0 ? "\n\tcloneof p" : "") + "\n)\n";
  }
  testing::Loaded loaded = load_text(text);
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  ASSERT_EQ(loaded.dat.games.size(), size_t{k_games + 1});
  // Held by reference, as a copy would be one more holder of the text and could upset the count at
  // the end.
  const SharedText& stored = loaded.dat.games[0].description;
  ASSERT_EQ(stored, long_description);
  for (const GameRecord& game : loaded.dat.games) {
    SCOPED_TRACE(game.name.view());
    // Equal pointers prove sharing; comparing the text would also pass for separate copies.
    EXPECT_EQ(game.description.data(), stored.data());
    if (!game.cloneof.empty()) {
      EXPECT_EQ(game.parent_description.data(), stored.data());
    }
  }
  // each game once and each clone once more
  EXPECT_EQ(stored.holders(), size_t{k_games + 1 + k_games / 2});
}

// A name that entries inherit (a Listinfo block with a cloneof but no name
// statement, a System16 block with a zip but no short name) is stored once
// too: a long name inherited by hundreds of entries must not be copied into
// each of them.
TEST(ListinfoReader, AnInheritedNameIsStoredOnce) {
  const std::string long_name(100000, 'n');
  constexpr int k_inheritors = 300;
  struct Case {
    const char* label;
    std::string first;      // the game that names itself long_name
    std::string inheritor;  // a clone of p without a name of its own
    std::string parent;     // p, last
  };
  // The game p has to come last: if it stood before the inheritors, they would take over the name
  // p and not the long one. An inheritor needs its link to be stored at all, since a Listinfo
  // block with neither name nor cloneof is dropped. In the System16 case .zip p.zip gives the same
  // cloneof, p.
  const Case cases[] = {
      {"listinfo", "game (\n\tname " + long_name + "\n)\n", "game (\n\tcloneof p\n)\n", "game (\n\tname p\n)\n"},
      {"system16", ".game P\n.shortname " + long_name + "\n.end\n", ".zip p.zip\n.end\n",
       ".game Q\n.shortname p\n.end\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string text = c.first;
    for (int i = 0; i < k_inheritors; ++i) text += c.inheritor;
    text += c.parent;
    testing::Loaded loaded = load_text(text);
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    // The first game, the 300 inheritors and p make 302.
    ASSERT_EQ(loaded.dat.games.size(), size_t{k_inheritors + 2});
    const NameText& stored = loaded.dat.games[0].name;
    ASSERT_EQ(stored, long_name);
    // Runs from 1 to 300 and so leaves out the first game, which owns the name, and p at the end.
    for (int i = 1; i <= k_inheritors; ++i) {
      const GameRecord& game = loaded.dat.games[static_cast<size_t>(i)];
      ASSERT_EQ(game.name.data(), stored.data()) << i;
      ASSERT_EQ(game.cloneof, "p") << i;
    }
    // The first game and its 300 inheritors hold the text, 301 in all; p has a name of its own and
    // is not among them.
    EXPECT_EQ(stored.holders(), size_t{k_inheritors + 1});
    EXPECT_EQ(loaded.dat.games.back().name, "p");
    EXPECT_EQ(loaded.dat.clone_count, k_inheritors);
  }
}

}  // namespace
}  // namespace quern
