/*
 * Loads System16 GCS text and compares the games, roms and parent links that come out. A .game
 * line gives the description, .shortname or .zip selects the block, the load keywords collect rom
 * names and .end stores the game; parents are looked up once reading is done. Some values outlive
 * .end, so several cases follow what one block hands to the next. The last test covers duplicate
 * removal among names with equal hashes.
 */
#include <gtest/gtest.h>

#include "readers/readers.h"
#include "test_support.h"
#include "dat/colliding_names.h"

namespace quern {
namespace {

using testing::dump_dat;
using testing::loaded_text;

constexpr testing::Counted k_counted = testing::Counted::clones_and_parents;

// Every name gets a leading space, so the text can directly follow a keyword: names(0, 2) is " r0
// r1".
std::string names(int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i) text += " r" + std::to_string(i);
  return text;
}

// Uses the numbering of names(), so rom_dump(0, 99) expects r0 to r98 from a longer input line.
std::string rom_dump(int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i) text += "  rom r" + std::to_string(i) + "|||\n";
  return text;
}

TEST(System16Reader, LoadsGcsFile) {
  testing::Loaded loaded = testing::load_file(testing::data_path("system16_games.txt"));
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  EXPECT_EQ(loaded.messages, "");
  EXPECT_EQ(loaded.dat.format->description, "System16 GCS");
  // Duplicates are dropped within one game only: 10382a.118 stands under both, which makes 10 + 2
  // = 12 roms.
  EXPECT_EQ(loaded_text(loaded, k_counted),
            "game outrun|Out Run||||2\n"
            "  rom 10380a.133|||\n"
            "  rom 10382a.118|||\n"
            "  rom 10381a.132|||\n"
            "  rom opr-10268.99|||\n"
            "  rom opr-10232.102|||\n"
            "  rom mpr-10371.9|||\n"
            "  rom epr-10187.88|||\n"
            "  rom 10188.1|||\n"
            "  rom 10189.2|||\n"
            "  rom opr-10185.11|||\n"
            "game outrunj|Out Run (Japan)|outrun|||0\n"
            "  rom epr-10380.133|||\n"
            "  rom 10382a.118|||\n"
            "games 2 clones 1 parents 1 roms 12\n");
  EXPECT_EQ(loaded.dat.games[1].parent_description, "Out Run");
  EXPECT_TRUE(loaded.dat.name_sets.empty());
}

// What follows the keyword is not checked, so .gamefoo passes, but case and position at the line
// start are.
TEST(System16Reader, Identification) {
  const testing::IdentifyCase cases[] = {
      {"first line", 0, ".game Out Run", true},
      {"tenth line", 9, ".game Out Run", true},
      {"keyword merely beginning the line", 3, ".gamefoo", true},
      {"indented", 0, " .game Out Run", false},
      {"upper case", 0, ".GAME Out Run", false},
      {"other keyword", 0, ".shortname outrun", false},
  };
  testing::expect_identify_cases(identify_system16, cases);
}

// The keyword decides where the roms begin: at word 1 for .romload, word 2 for .z80data, word 3
// for .loaddata. Only spaces separate words, so a tab joins .romload and a.bin into word 0, and
// b.bin is the first rom. Names differing only in case count as duplicates.
TEST(System16Reader, RomListLines) {
  struct Case {
    const char* label;
    std::string lines;
    std::string roms;
  };
  // The limit of 99 words runs from the first rom word and includes duplicates. With r0 written
  // twice, the 99 words are r0 and then r0 to r97, which leaves 98 roms. Words x and y after
  // .loaddata are not counted, so r0 to r98 are kept.
  const Case cases[] = {
      {"names lower-cased", ".romload A.BIN B.Bin\n", "  rom a.bin|||\n  rom b.bin|||\n"},
      {"duplicates within a line dropped", ".romload a.bin a.bin b.bin\n", "  rom a.bin|||\n  rom b.bin|||\n"},
      {"duplicates across lines and case dropped", ".romload a.bin\n.scrload A.BIN c.bin\n",
       "  rom a.bin|||\n  rom c.bin|||\n"},
      {"runs of spaces are one separator", ".romload   a.bin    b.bin   \n", "  rom a.bin|||\n  rom b.bin|||\n"},
      {"a tab joins the keyword and the first name", ".romload\ta.bin b.bin\n", "  rom b.bin|||\n"},
      {"a tab inside a word stays", ".romload a.bin\tb.bin\n", "  rom a.bin\tb.bin|||\n"},
      {"z80data starts at word 2", ".z80data x a.bin\n", "  rom a.bin|||\n"},
      {"loaddata starts at word 3", ".loaddata x y a.bin b.bin\n", "  rom a.bin|||\n  rom b.bin|||\n"},
      {"grscrload takes one word", ".grscrload a.bin b.bin\n", "  rom a.bin|||\n"},
      {"objload and objload2", ".objload a.bin\n.objload2 b.bin\n", "  rom a.bin|||\n  rom b.bin|||\n"},
      {"z80load", ".z80load z.bin\n", "  rom z.bin|||\n"},
      {"keyword merely beginning the word", ".romloadx a.bin\n", "  rom a.bin|||\n"},
      {"99 words looked at", ".romload" + names(0, 120) + "\n", rom_dump(0, 99)},
      {"dropped words count towards the limit", ".romload r0" + names(0, 120) + "\n", rom_dump(0, 98)},
      {"99 words after the first rom word", ".loaddata x y" + names(0, 110) + "\n", rom_dump(0, 99)},
      {"a later line has its own limit", ".romload" + names(0, 100) + "\n.scrload" + names(100, 5) + "\n",
       rom_dump(0, 99) + rom_dump(100, 5)},
      {"indented line ignored", " .romload a.bin\n", ""},
      {"upper-case keyword ignored", ".ROMLOAD a.bin\n", ""},
      {"keyword without names", ".romload\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The short name selects the block and .end stores it; rom lines alone would yield no game.
    testing::Loaded loaded = testing::load_text(".game G\n.shortname g\n" + c.lines + ".end\n");
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(dump_dat(loaded.dat), "game g|G||||0\n" + c.roms);
  }
}

// The description starts at the seventh character with spaces skipped, so .gameXOut gives Out. The
// short name loses just one character after its keyword, so a second blank stays. The zip name is
// cut at its last dot and becomes the parent unless it equals the short name once both are
// lower-cased.
TEST(System16Reader, GameValues) {
  struct Case {
    const char* label;
    std::string lines;
    std::string game;  // name|description|cloneof
  };
  const Case cases[] = {
      {"description from the seventh character", ".game Out Run \n", "|Out Run |"},
      {"spaces before the description skipped", ".game    Out Run\n", "|Out Run|"},
      {"sixth character passed over", ".gameXOut\n", "|Out|"},
      {"tab after the blank kept", ".game \tOut\n", "|\tOut|"},
      {"short name lower-cased", ".shortname OutRun\n", "outrun||"},
      {"second blank and trailing blanks stay", ".shortname  outrun \n", " outrun ||"},
      {"zip extension cut", ".shortname a\n.zip b.zip\n", "a||b"},
      {"only the last dot cut", ".shortname a\n.zip b.c.zip\n", "a||b.c"},
      {"zip without extension", ".shortname a\n.zip b\n", "a||b"},
      {"zip lower-cased", ".shortname a\n.zip B.ZIP\n", "a||b"},
      {"zip differing only in case is no parent", ".shortname foo\n.zip Foo.zip\n", "foo||"},
      {"empty values", ".game\n.shortname\n.zip\n", "||"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // the empty short name selects the block where the case sets none
    testing::Loaded loaded = testing::load_text(".game x\n.shortname\n" + c.lines + ".end\n");
    // The parents named in these cases do not exist, but the load still returns 0, because a first
    // game naming a parent leads to a warning and not an error.
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    ASSERT_EQ(loaded.dat.game_count, 1);
    const GameRecord& game = loaded.dat.games[0];
    // The description x comes from the wrapper text, so it is shown as empty.
    EXPECT_EQ(game.name + "|" + (game.description == "x" ? "" : game.description) + "|" + game.cloneof, c.game);
  }
}

// After .end the short name and description remain, while zip and roms are cleared. In the first
// case ".zip a.zip" alone selects the third block, which stores a again, without a parent since
// zip and short name agree. Without .end, roms run on: b gets a.bin, x.bin and b.bin, with the
// second x.bin dropped.
TEST(System16Reader, GameBoundaries) {
  struct Case {
    const char* label;
    std::string text;
    std::string loaded;
  };
  // In the case ending inside a block, b1 and b2 count as roms although game b is not stored.
  const Case cases[] = {
      {"short name and description inherited, zip cleared",
       ".game B\n.shortname b\n.end\n.game A\n.shortname a\n.zip b.zip\n.end\n.zip a.zip\n.romload x.bin\n.end\n",
       "game b|B||||2\ngame a|A|b|||0\ngame a|A||||0\n  rom x.bin|||\ngames 3 clones 1 parents 1 roms 1\n"},
      {"block with neither short name nor zip after a commit",
       ".game A\n.shortname a\n.end\n.game B\n.romload b.bin\n.end\n",
       "game a|A||||0\ngames 1 clones 0 parents 0 roms 0\n"},
      {"block without an end runs into the next one",
       ".game A\n.shortname a\n.romload a.bin x.bin\n.game B\n.shortname b\n.romload x.bin b.bin\n.end\n",
       "game b|B||||0\n  rom a.bin|||\n  rom x.bin|||\n  rom b.bin|||\ngames 1 clones 0 parents 0 roms 3\n"},
      {"file ending inside a selected block",
       ".game A\n.shortname a\n.end\n.game B\n.shortname b\n.romload b1 b2\n",
       "game a|A||||0\ngames 1 clones 0 parents 0 roms 2\n"},
      {"same name in two games stored in both",
       ".game A\n.shortname a\n.romload x\n.end\n.game B\n.shortname b\n.romload x\n.end\n",
       "game a|A||||0\n  rom x|||\ngame b|B||||0\n  rom x|||\ngames 2 clones 0 parents 0 roms 2\n"},
      {"clone before its parent", ".game A\n.shortname a\n.end\n.game C\n.shortname c\n.zip b\n.end\n"
                                  ".game B\n.shortname b\n.end\n",
       "game a|A||||0\ngame c|C|b|||0\ngame b|B||||2\ngames 3 clones 1 parents 1 roms 0\n"},
      {"crlf line ends", ".game A\r\n.shortname a\r\n.zip a.zip\r\n.romload x.bin\r\n.end\r\n",
       "game a|A||||0\n  rom x.bin|||\ngames 1 clones 0 parents 0 roms 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = testing::load_text(c.text);
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(loaded_text(loaded, k_counted), c.loaded);
    EXPECT_EQ(loaded.messages, "");
  }
}

// A first game that names a parent turns off the lookup for the whole load. So d gets no parent
// description and the parent count stays 0, although its parent c is there.
TEST(System16Reader, FirstGameNamingAParentSkipsResolution) {
  testing::Loaded loaded =
      testing::load_text(".game C\n.shortname c\n.zip zz.zip\n.end\n.game D\n.shortname d\n.zip c.zip\n.end\n");
  EXPECT_EQ(loaded.result, 0);
  EXPECT_EQ(loaded.messages, "Warning: c specifies an unknown parent (zz)\n\n");
  EXPECT_EQ(loaded_text(loaded, k_counted), "game c|C|zz|||0\ngame d|D|c|||0\ngames 2 clones 2 parents 0 roms 0\n");
  EXPECT_EQ(loaded.dat.games[1].parent_description, "");
}

// The first game names no parent here, so the lookup runs, and a parent it can't find makes the
// load return 1.
TEST(System16Reader, LaterGameWithAMissingParentIsAnError) {
  testing::Loaded loaded =
      testing::load_text(".game C\n.shortname c\n.end\n.game D\n.shortname d\n.zip zz.zip\n.end\n");
  EXPECT_EQ(loaded.result, 1);
  EXPECT_EQ(loaded.messages, "Error: d specifies an invalid parent (zz)\n");
}

TEST(System16Reader, GameFilter) {
  const std::string text =
      ".game Out Run\n.shortname outrun\n.zip outrun.zip\n.romload o1\n.end\n"
      ".game Out Run (Japan)\n.shortname outrunj\n.zip OutRun.zip\n.romload j1\n.end\n"
      ".game Hang-On\n.shortname hangon\n.zip hangon.zip\n.romload h1\n.end\n";
  // With outrunj alone selected, it is the first stored game and names a parent, so the absent
  // outrun brings a warning instead of an error.
  const testing::FilterCase cases[] = {
      {"named game", "outrun", 0, "game outrun|Out Run||||0\n  rom o1|||\ngames 1 clones 0 parents 0 roms 1\n", ""},
      {"clones through the lower-cased zip name", "outrun", 1,
       "game outrun|Out Run||||2\n  rom o1|||\ngame outrunj|Out Run (Japan)|outrun|||0\n  rom j1|||\n"
       "games 2 clones 1 parents 1 roms 2\n",
       ""},
      {"clone alone", "outrunj", 0,
       "game outrunj|Out Run (Japan)|outrun|||0\n  rom j1|||\ngames 1 clones 1 parents 0 roms 1\n",
       "Warning: outrunj specifies an unknown parent (outrun)\n\n"},
      {"upper-case filter never matches", "OutRun", 1, "games 0 clones 0 parents 0 roms 0\n", ""},
  };
  testing::expect_filter_cases(text, k_counted, cases);
}

// ROM words with one 64-bit std::hash value, each listed twice: the game
// keeps each once, in the order of first appearance.
TEST(System16Reader, RomWordsOfOneUnkeyedHashAreKeptOnceEach) {
  const std::vector<std::string> names = testing::full_hash_collisions(10);
  std::string text = ".game Many ROMs\n.shortname many\n";
  for (int round = 0; round < 2; ++round) {
    // Sixty-four names a line stay under the limit of 99 words, so none is lost for that reason.
    for (size_t i = 0; i < names.size(); i += 64) {
      text += ".romload";
      for (size_t k = i; k < i + 64 && k < names.size(); ++k) text += " " + names[k];
      text += "\n";
    }
  }
  testing::Loaded loaded = testing::load_text(text + ".end\n");
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  ASSERT_EQ(loaded.dat.games.size(), 1u);
  std::vector<std::string> stored;
  for_each_rom(loaded.dat, loaded.dat.games[0], [&](const RomRecord& rom) { stored.emplace_back(rom.name.view()); });
  // Comparing the full lists catches a name lost to an equal hash, a name kept twice and a changed
  // order.
  EXPECT_EQ(stored, names);
}

}  // namespace
}  // namespace quern
