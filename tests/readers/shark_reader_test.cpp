/*
 * Loads Shark listinfo texts and compares the dumped games, their ROMs and the name and size pairs
 * listed under each ROM with literal expectations. A rom statement may hold several pairs: the ROM
 * record takes the last one, and the name set belonging to that ROM gives them all. A game's name
 * sets form a list that runs in step with its ROM list, which the last test walks link by link.
 * Parents are not read from this format, so the clone totals stay 0.
 */
#include <gtest/gtest.h>

#include "readers/readers.h"
#include "test_support.h"

namespace quern {
namespace {

using testing::dump_dat;
using testing::loaded_text;

constexpr testing::Counted k_counted = testing::Counted::clones;

const std::string k_header = "emulator ( \"Shark\" )\n";

TEST(SharkReader, LoadsListinfoFile) {
  testing::Loaded loaded = testing::load_file(testing::data_path("shark_games.dat"));
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  EXPECT_EQ(loaded.messages, "");
  EXPECT_EQ(loaded.dat.format->description, "Shark Listinfo");
  EXPECT_EQ(loaded_text(loaded, k_counted),
            "game Pac-Man|Pac-Man (Midway)||||0\n"
            "  rom pm1.6e||4096|c1e6ab10\n"
            "      alt pacman.6e=4096\n"
            "      alt pm1.6e=4096\n"
            "  rom pacman.6f||4096|1a6fb2d4\n"
            "      alt pacman.6f=4096\n"
            "game galaxian|Pac-Man (Midway)||||0\n"
            "  rom galmidw.u|gal.u|2048|745e2d61\n"
            "      alt galmidw.u=2048\n"
            "games 2 clones 0 roms 3\n");
  // Every ROM has a name set, also one with a single name such as pacman.6f, so three ROMs give
  // three sets.
  EXPECT_EQ(loaded.dat.name_sets.size(), 3u);
  EXPECT_EQ(loaded.dat.parent_count, 0);
}

TEST(SharkReader, Identification) {
  struct Case {
    const char* label;
    std::string first;
    bool recognised;
  };
  // Only the first sixteen characters of the first line decide, compared exactly: emulator ( "Shar
  // is just long enough, so Sharp passes as well as Shark. The same header on the second line is
  // refused below.
  const Case cases[] = {
      {"header naming Shark", "emulator ( \"Shark\" )", true},
      {"sixteen characters are enough", "emulator ( \"Shar", true},
      {"any letter after Shar", "emulator ( \"Sharp\" )", true},
      {"fifteen characters are not", "emulator ( \"Sha", false},
      {"blank before the header", " emulator ( \"Shark\" )", false},
      {"emulator in lower case", "emulator ( \"shark\" )", false},
      {"no blank after the parenthesis", "emulator (\"Shark\" )", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    IdentifyLines lines;
    lines[0] = c.first;
    EXPECT_EQ(identify_shark(lines), c.recognised);
  }
  IdentifyLines second;
  second[1] = "emulator ( \"Shark\" )";
  EXPECT_FALSE(identify_shark(second));
}

// Each pair begins with a blank, so the text can follow "rom (" directly: pairs(2) is " name n0
// size 1 name n1 size 2". alternatives() writes the dump lines that belong to the same numbers.
std::string pairs(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += " name n" + std::to_string(i) + " size " + std::to_string(i + 1);
  return text;
}

std::string alternatives(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "      alt n" + std::to_string(i) + "=" + std::to_string(i + 1) + "\n";
  return text;
}

TEST(SharkReader, RomStatements) {
  struct Case {
    const char* label;
    std::string statement;
    std::string roms;  // the dumped ROMs of the game
    size_t kept;       // names kept apart from the ROM: none when its one name is its own
  };
  // A size closes a pair with the name held at that point. In "size 1 name a size 2" the first
  // size finds no name and gives the pair =1, then a=2 follows. In "name a name b size 2" b
  // replaces a before any size arrives, so a is lost. Values are normalised on the way: CRC 1A2B
  // becomes 00001a2b, size 0010 becomes 10, and size 0 becomes empty.
  const Case cases[] = {
      {"upper case stored lower", "rom ( NAME A.BIN MERGE M.BIN SIZE 16 CRC 1A2B )",
       "  rom a.bin|m.bin|16|00001a2b\n      alt a.bin=16\n", 0},
      {"one pair fills entry 0 only", "rom ( name a size 1 crc 1 )", "  rom a||1|00000001\n      alt a=1\n", 0},
      {"name without size leaves the index", "rom ( name a name b size 2 )", "  rom b||2|\n      alt b=2\n", 0},
      {"name alone leaves the size empty", "rom ( name a crc 5 )", "  rom a|||00000005\n      alt a=\n", 0},
      {"two pairs, the record keeps the second", "rom ( name a size 1 name b size 2 crc 3 )",
       "  rom b||2|00000003\n      alt a=1\n      alt b=2\n", 2},
      {"size before name pairs with the next name", "rom ( size 1 name a size 2 )",
       "  rom a||2|\n      alt =1\n      alt a=2\n", 2},
      {"leading zeros go from the pair sizes too", "rom ( name a size 0010 name b size 0 )",
       "  rom b|||\n      alt a=10\n      alt b=\n", 2},
      {"crc32 key", "rom ( name a size 1 crc32 ABCDEF01 )", "  rom a||1|abcdef01\n      alt a=1\n", 0},
      {"more than eight pairs held whole", "rom (" + pairs(11) + " )", "  rom n10||11|\n" + alternatives(11), 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = testing::load_text(k_header + "game (\n\tname g\n\t" + c.statement + "\n)\n");
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(dump_dat(loaded.dat), "game g|||||0\n" + c.roms);
    // A single pair adds nothing to rom_names, because the ROM's own name and size already hold
    // it. From two pairs on, all of them are stored there, including the one the record keeps,
    // hence 2 and 11.
    EXPECT_EQ(loaded.dat.rom_names.size(), c.kept);
  }
}

TEST(SharkReader, StatementValues) {
  struct Case {
    const char* label;
    std::string lines;  // inside one game block
    std::string game;   // the dumped game
  };
  // The value of name starts one character after the keyword, whatever that character is, and runs
  // to the line end: "name-pac " gives "pac " with its blank. A quoted description runs from its
  // first quote to the last one on the line, so "A "B" C" x gives A "B" C and drops the x, while
  // an unquoted one is taken whole.
  const Case cases[] = {
      {"name and description keep their case", "\tname PacMan\n\tdescription \"Pac-Man\"\n", "game PacMan|Pac-Man||||0\n"},
      {"quoted name keeps its quotes", "\tname \"pac man\"\n", "game \"pac man\"|||||0\n"},
      {"character after the keyword passed over", "\tname-pac \n", "game pac |||||0\n"},
      {"keyword alone gives an empty name", "\tname\n", "game |||||0\n"},
      {"inner quotes kept", "\tname a\n\tdescription \"A \"B\" C\" x\n", "game a|A \"B\" C||||0\n"},
      {"unquoted value taken whole", "\tname a\n\tdescription Pac \"Man\"\n", "game a|Pac \"Man\"||||0\n"},
      {"no japanese title cut", "\tname a\n\tdescription \"T\" japanese \"J\"\n", "game a|T\" japanese \"J||||0\n"},
      {"description beginning with a parenthesis", "\tname a\n\tdescription ) x\n\trom ( name r )\n",
       "game a|) x||||0\n  rom r|||\n      alt r=\n"},
      {"cloneof, romof and samples ignored", "\tname a\n\tcloneof b\n\tromof neogeo\n\tsampleof b\n\tsample s.wav\n",
       "game a|||||0\n"},
      {"upper-case rom keyword is no statement", "\tname a\n\tROM ( name r )\n", "game a|||||0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = testing::load_text(k_header + "game (\n" + c.lines + ")\n");
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(dump_dat(loaded.dat), c.game);
  }
}

TEST(SharkReader, GameBoundaries) {
  struct Case {
    const char* label;
    std::string text;
    std::string loaded;
  };
  // A game is added when its block is closed, but its ROMs are counted as they are read. In the
  // file that ends inside block b, only a is listed, yet the totals say games 1 and roms 1. A
  // block without a description takes over the one from the block before it.
  const Case cases[] = {
      {"name sets follow their games",
       k_header + "game (\n\tname a\n\trom ( name a1 size 1 )\n)\ngame (\n\tname b\n\trom ( name b1 size 2 )\n"
                  "\trom ( name b2 size 3 )\n)\n",
       "game a|||||0\n  rom a1||1|\n      alt a1=1\ngame b|||||0\n  rom b1||2|\n      alt b1=2\n  rom b2||3|\n"
       "      alt b2=3\ngames 2 clones 0 roms 3\n"},
      {"description inherited by the next block",
       k_header + "game (\n\tname a\n\tdescription \"A\"\n)\ngame (\n\tname b\n)\n",
       "game a|A||||0\ngame b|A||||0\ngames 2 clones 0 roms 0\n"},
      {"file ending inside a selected block",
       k_header + "game (\n\tname a\n)\ngame (\n\tname b\n\trom ( name b1 size 1 )\n",
       "game a|||||0\ngames 1 clones 0 roms 1\n"},
      {"resource block read as a game", k_header + "resource (\n\tname neogeo\n\trom ( name s size 1 )\n)\n",
       "game neogeo|||||1\n  rom s||1|\n      alt s=1\ngames 1 clones 0 roms 1\n"},
      {"crlf line ends", "emulator ( \"Shark\" )\r\ngame (\r\n\tname a\r\n\trom ( name x size 1 )\r\n)\r\n",
       "game a|||||0\n  rom x||1|\n      alt x=1\ngames 1 clones 0 roms 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = testing::load_text(c.text);
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(loaded_text(loaded, k_counted), c.loaded);
    EXPECT_EQ(loaded.dat.resource_count, 0);
  }
}

TEST(SharkReader, GameFilter) {
  // puckman names pacman in its cloneof line, but that line is ignored. The clones flag therefore
  // finds nothing to add to pacman, and puckman selected alone gives no warning about a parent
  // left out.
  const std::string text = k_header +
                           "game (\n\tname pacman\n\trom ( name p1 size 1 )\n)\n"
                           "game (\n\tname puckman\n\tcloneof pacman\n\trom ( NAME U1 SIZE 2 )\n)\n";
  const testing::FilterCase cases[] = {
      {"named game", "pacman", 0, "game pacman|||||0\n  rom p1||1|\n      alt p1=1\ngames 1 clones 0 roms 1\n", ""},
      {"clones flag selects nothing more", "pacman", 1,
       "game pacman|||||0\n  rom p1||1|\n      alt p1=1\ngames 1 clones 0 roms 1\n", ""},
      {"later game", "puckman", 0, "game puckman|||||0\n  rom u1||2|\n      alt u1=2\ngames 1 clones 0 roms 1\n", ""},
  };
  testing::expect_filter_cases(text, k_counted, cases);
}

TEST(SharkReader, MoreRomsThanTheOldNameSetCapacity) {
  std::string text = k_header + "game (\n\tname big\n";
  for (int i = 0; i < 1100; ++i) text += "\trom ( name r" + std::to_string(i) + " size " + std::to_string(i + 1) + " )\n";
  text += ")\n";
  testing::Loaded loaded = testing::load_text(text);
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  ASSERT_EQ(loaded.dat.rom_count, 1100);
  ASSERT_EQ(loaded.dat.name_sets.size(), 1100u);
  int linked = 0;
  // The name sets are linked through next in the order of the ROMs, so this index has to move on
  // exactly once per ROM. A step missed or made twice would compare a ROM with another ROM's
  // names.
  RecordIndex set = loaded.dat.games[0].name_sets;
  for_each_rom(loaded.dat, loaded.dat.games[0], [&](const RomRecord& rom) {
    // Inside the lambda an ASSERT leaves only this call, not the test. The walk goes on with the
    // next ROM, and the skipped ++linked makes the count below fall short.
    ASSERT_NE(set, k_none);
    const std::span<const RomName> names = names_of(loaded.dat, loaded.dat.name_sets[set]);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].name, rom.name);
    EXPECT_EQ(names[0].size, rom.size);
    set = loaded.dat.name_sets[set].next;
    ++linked;
  });
  EXPECT_EQ(linked, 1100);
  // With linked at 1100 and no set left over, the two lists have the same length.
  EXPECT_EQ(set, k_none);
  EXPECT_EQ(loaded.dat.roms[1099].name, "r1099");
}

}  // namespace
}  // namespace quern
