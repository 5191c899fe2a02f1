/*
 * Feeds small RomCenter texts through the shared load helpers and compares the games, counters and
 * messages with values spelled out in the tests. The usual path is a text written with '~', rc()
 * to put in the real separators, load_text() to identify and load it, then dump_dat() for the
 * records and counters() for the totals. Later tests cover selection, errors, long values and
 * lookups among many games. The missing-file check calls romcenter_one_pass() directly, with a
 * DatFile it fills in itself.
 */
#include <gtest/gtest.h>

#include "dat/text.h"
#include "readers/readers.h"
#include "test_support.h"
#include "dat/colliding_names.h"

namespace quern {
namespace {

// Game lines are written with '~' standing for the separator byte 0xAC, which
// cannot sit before a hex digit in a C++ literal.
std::string rc(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // There is no escape: every '~' is replaced, so a value that has to keep a real tilde must be
    // joined on outside this call, as the colliding names are.
    if (c == '~') c = '\xac';
  }
  return out;
}

// [CREDITS] has to be among the first ten lines or the text is not identified. Here it is the
// first, so game lines added after the header cannot push it out of reach.
const std::string k_header = "[CREDITS]\nAuthor=\n[GAMES]\n";

// Puts the totals in one string, so that a mismatch shows them all at once. They are the counters
// stored in the DatFile, not a new count of its records, and so are checked apart from the dump.
std::string counters(const DatFile& dat) {
  return "games " + std::to_string(dat.game_count) + ", parents " + std::to_string(dat.parent_count) + ", clones " +
         std::to_string(dat.clone_count) + ", resources " + std::to_string(dat.resource_count) + ", roms " +
         std::to_string(dat.rom_count) + ", resource roms " + std::to_string(dat.resource_rom_count) +
         ", samples " + std::to_string(dat.sample_count);
}

TEST(RomCenterReader, IdentifiedByACreditsLineAmongTheFirstTen) {
  const std::string nine_lines = "1\n2\n3\n4\n5\n6\n7\n8\n9\n";
  struct Case {
    const char* label;
    std::string text;
    bool identified;
  };
  const Case cases[] = {
      {"first line", "[CREDITS]\n", true},
      {"text after the section name", "[CREDITS] by someone\n", true},
      {"tenth line", nine_lines + "[CREDITS]\n", true},
      {"eleventh line", nine_lines + "10\n[CREDITS]\n", false},
      {"lower case", "[credits]\n", false},
      {"blank before the bracket", " [CREDITS]\n", false},
      {"tab before the bracket", "\t[CREDITS]\n", false},
      {"bracket missing", "[CREDITS\n", false},
      {"other section only", "[GAMES]\n" + rc("~a~A~a~A~r~1~N~O~1~\n"), false},
      {"crlf line ends", "[CREDITS]\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = testing::load_text(c.text);
    // format can be read even when nothing was recognised: its description is then empty, which is
    // what the negative cases compare with.
    EXPECT_EQ(loaded.dat.format->description, c.identified ? "RomCenter Data" : "");
  }
}

TEST(RomCenterReader, LoadsGameLines) {
  struct Case {
    const char* label;
    std::string lines;  // '~' is the separator
    std::string dump;
    std::string counters;
  };
  // Fields count from the first separator: parent, parent description, game, description, ROM,
  // CRC, neogeo mark, merge mark, size. In the first case ~pacman~Pac-Man~puckman~Puck
  // Man~pac.6e~c1e6ab10~N~N~4096~ makes puckman a clone of pacman and, through the N in field 8,
  // gives pac.6e its own name as merge. A parent equal to the game itself, as on the two lines
  // before it, means no parent. A CRC of eight spaces adds a game without a ROM, while seven
  // spaces are stored as a CRC.
  const Case cases[] = {
      {"parent and clone, merge marks, size-less ROM",
       "~pacman~Pac-Man~pacman~Pac-Man~pac.6e~c1e6ab10~N~N~4096~\n"
       "~pacman~Pac-Man~pacman~Pac-Man~pac.6f~1a6fb2d4~N~O~4096~\n"
       "~pacman~Pac-Man~puckman~Puck Man~pac.6e~c1e6ab10~N~N~4096~\n"
       "~pacman~Pac-Man~puckman~Puck Man~puck.6f~0000ABCD~N~O~\n",
       "game pacman|Pac-Man||||2\n"
       "  rom pac.6e|pac.6e|4096|c1e6ab10\n"
       "  rom pac.6f||4096|1a6fb2d4\n"
       "game puckman|Puck Man|pacman|pacman||0\n"
       "  rom pac.6e|pac.6e|4096|c1e6ab10\n"
       "  rom puck.6f|||0000ABCD\n",
       "games 2, parents 1, clones 1, resources 0, roms 4, resource roms 0, samples 0"},
      {"field 7: anything but N marks neogeo; romof neogeo only without a parent",
       "~par~P~par~P~a~1~N~O~1~\n"
       "~par~P~kid~K~b~2~O~O~1~\n"
       "~own~Own~own~Own~c~3~O~O~1~\n"
       "~low~L~low~L~d~4~o~O~1~\n"
       "~none~E~none~E~e~5~~O~1~\n",
       "game par|P||||2\n  rom a||1|1\n"
       "game kid|K|par|par||1\n  rom b||1|2\n"
       "game own|Own||neogeo||1\n  rom c||1|3\n"
       "game low|L||neogeo||1\n  rom d||1|4\n"
       "game none|E||neogeo||1\n  rom e||1|5\n",
       "games 5, parents 1, clones 1, resources 0, roms 5, resource roms 0, samples 0"},
      {"field 8: only N gives the ROM's own name as merge",
       "~g~G~g~G~a~1~N~N~1~\n~g~G~g~G~b~2~N~O~1~\n~g~G~g~G~c~3~N~n~1~\n~g~G~g~G~d~4~N~~1~\n",
       "game g|G||||0\n  rom a|a|1|1\n  rom b||1|2\n  rom c||1|3\n  rom d||1|4\n",
       "games 1, parents 0, clones 0, resources 0, roms 4, resource roms 0, samples 0"},
      {"NO_ROMS line, then a line with a real ROM",
       "~g~G~g~G~NO_ROMS~        ~N~O~\n~h~H~h~H~NO_ROMS~        ~N~O~\n~g~G~g~G~r~12345678~N~O~5~\n",
       "game g|G||||0\n  rom r||5|12345678\ngame h|H||||0\n",
       "games 2, parents 0, clones 0, resources 0, roms 1, resource roms 0, samples 0"},
      {"CRC of seven spaces still carries a ROM", "~g~G~g~G~r~       ~N~O~\n",
       "game g|G||||0\n  rom r|||       \n",
       "games 1, parents 0, clones 0, resources 0, roms 1, resource roms 0, samples 0"},
      {"later lines add ROMs and change nothing else",
       "~a~A~a~A~a1~1~N~O~1~\n~b~B~b~B~b1~2~N~O~1~\n~b~B~a~Other~a2~3~O~N~2~\n~a~A~a~A~a3~4~N~O~3~\n",
       "game a|A||||0\n  rom a1||1|1\n  rom a2|a2|2|3\n  rom a3||3|4\ngame b|B||||0\n  rom b1||1|2\n",
       "games 2, parents 0, clones 0, resources 0, roms 4, resource roms 0, samples 0"},
      {"an empty field keeps its place", "~a~~a~~r~12345678~N~N~8~\n~~~b~~~~N~O~~\n",
       "game a|||||0\n  rom r|r|8|12345678\ngame b|||||0\n  rom |||\n",
       "games 2, parents 0, clones 0, resources 0, roms 2, resource roms 0, samples 0"},
      {"an empty parent name is no parent", "~~P~a~A~r~1~N~O~1~\n~~P~b~B~s~2~O~O~1~\n",
       "game a|A||||0\n  rom r||1|1\ngame b|B||neogeo||1\n  rom s||1|2\n",
       "games 2, parents 0, clones 0, resources 0, roms 2, resource roms 0, samples 0"},
      {"fields past the ninth ignored, missing ones empty",
       "~a~A~a~A~r~1~N~N~7~extra~more\n~b~B~b~B~s\n",
       "game a|A||||0\n  rom r|r|7|1\ngame b|B||neogeo||1\n  rom s|||\n",
       "games 2, parents 0, clones 0, resources 0, roms 2, resource roms 0, samples 0"},
      {"values are stored as they stand", "~a~ A ~a~ Lead~ R.BIN ~ABCD~N~O~007~\n",
       "game a| Lead||||0\n  rom  R.BIN ||007|ABCD\n",
       "games 1, parents 0, clones 0, resources 0, roms 1, resource roms 0, samples 0"},
      {"neogeo is a resource and never gets romof neogeo",
       "~neogeo~Neo-Geo~neogeo~Neo-Geo~sp-s2.sp1~9036d879~O~O~131072~\n"
       "~neogeo~Neo-Geo~neogeo~Neo-Geo~sm1.sm1~97cf998b~N~O~131072~\n"
       "~mslug~Metal Slug~mslug~Metal Slug~201-p1.bin~81f9f5c1~O~O~2097152~\n",
       "game neogeo|Neo-Geo||||5\n  rom sp-s2.sp1||131072|9036d879\n  rom sm1.sm1||131072|97cf998b\n"
       "game mslug|Metal Slug||neogeo||1\n  rom 201-p1.bin||2097152|81f9f5c1\n",
       "games 2, parents 0, clones 0, resources 1, roms 3, resource roms 2, samples 0"},
      {"clone before its parent",
       "~p~P~c~C~r~1~N~N~1~\n~p~P~p~P~r~1~N~O~1~\n",
       "game c|C|p|p||0\n  rom r|r|1|1\ngame p|P||||2\n  rom r||1|1\n",
       "games 2, parents 1, clones 1, resources 0, roms 2, resource roms 0, samples 0"},
      {"no game lines", "", "", "games 0, parents 0, clones 0, resources 0, roms 0, resource roms 0, samples 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = testing::load_text(k_header + rc(c.lines));
    ASSERT_EQ(loaded.dat.format->description, "RomCenter Data");
    EXPECT_EQ(loaded.result, 0);
    EXPECT_EQ(loaded.messages, "");
    EXPECT_EQ(testing::dump_dat(loaded.dat), rc(c.dump));
    // In the neogeo case the resource counts among the games as well: neogeo and mslug give games
    // 2 and resources 1, and the two neogeo ROMs are part of both roms 3 and resource roms 2.
    EXPECT_EQ(counters(loaded.dat), c.counters);
    EXPECT_EQ(loaded.dat.game_count, static_cast<int32_t>(loaded.dat.games.size()));
  }
}

// Games b and c are lost to the blank and the tab before their separator, and the Author line to
// its first letter, although it holds seven separators. Game a counts although it stands above
// [CREDITS], and e although no line feed follows it.
TEST(RomCenterReader, OnlyLinesStartingWithTheSeparatorAreGameLines) {
  // sections are not tracked, and the separator must be the very first byte
  testing::Loaded loaded = testing::load_text(
      rc("~a~A~a~A~r~1~N~O~1~\r\n"
         "[CREDITS]\r\n"
         "Author=~x~y~z~w~v~u~\r\n"
         " ~b~B~b~B~r~1~N~O~1~\r\n"
         "\t~c~C~c~C~r~1~N~O~1~\r\n"
         "\r\n"
         "[GAMES]\r\n"
         "~d~D~d~D~r~2~N~O~2~\r\n"
         "~e~E~e~E~r~3~N~O~3~"));
  ASSERT_EQ(loaded.dat.format->description, "RomCenter Data");
  EXPECT_EQ(loaded.result, 0);
  EXPECT_EQ(testing::dump_dat(loaded.dat),
            "game a|A||||0\n  rom r||1|1\n"
            "game d|D||||0\n  rom r||2|2\n"
            "game e|E||||0\n  rom r||3|3\n");
}

TEST(RomCenterReader, LongValuesAreKeptWhole) {
  const std::string name(60, 'n');
  const std::string parent(70, 'p');
  const std::string description(150, 'd');
  const std::string rom(80, 'r');
  // The first line makes the long parent name a loaded game. Without it the clone's parent could
  // not be resolved and the load would return 1.
  testing::Loaded loaded = testing::load_text(
      k_header + rc("~" + parent + "~x~" + parent + "~x~a~1~N~O~1~\n~" + parent + "~x~" + name + "~" + description +
                    "~" + rom + "~1234abcd~N~N~123456789~\n"));
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  ASSERT_EQ(loaded.dat.games.size(), 2u);
  const GameRecord& game = loaded.dat.games[1];
  EXPECT_EQ(game.name, name);
  EXPECT_EQ(game.description, description);
  EXPECT_EQ(game.cloneof, parent);
  EXPECT_EQ(game.romof, parent);
  EXPECT_EQ(game.parent_description, "x");
  // roms is an index into dat.roms, with k_none for a game without ROMs, so this has to end the
  // test before the lookups below.
  ASSERT_NE(game.roms, k_none);
  EXPECT_EQ(loaded.dat.roms[game.roms].name, rom);
  EXPECT_EQ(loaded.dat.roms[game.roms].merge, rom);
  EXPECT_EQ(loaded.dat.roms[game.roms].size, "123456789");
}

TEST(RomCenterReader, SelectionIsMadeLineByLine) {
  // pacmanf has two lines with different parents, which shows that the filter works on lines and
  // not on whole games. With pacman and its clones selected, the line naming puckman is passed
  // over, so the one naming pacman is the first accepted: cloneof is pacman and p5 the only ROM.
  // When everything is loaded, the puckman line comes first, sets cloneof to puckman, and the game
  // holds p4 and p5.
  const std::string text = k_header + rc(
                                          "~pacman~Pac-Man~pacman~Pac-Man~p1~1~N~O~1~\n"
                                          "~pacman~Pac-Man~puckman~Puck Man~p2~2~N~N~1~\n"
                                          "~mspac~Ms~mspac~Ms~m1~3~N~O~1~\n"
                                          "~pacman~Pac-Man~pacman~Pac-Man~p3~4~N~O~1~\n"
                                          "~puckman~Puck~pacmanf~Pac Fast~p4~5~N~O~1~\n"
                                          "~pacman~Pac-Man~pacmanf~Pac Fast~p5~6~N~O~1~\n");
  struct Case {
    const char* label;
    const char* filter;
    int clones;
    std::string dump;
    std::string counters;
    std::string messages;
  };
  const Case cases[] = {
      {"the named game only", "pacman", 0, "game pacman|Pac-Man||||0\n  rom p1||1|1\n  rom p3||1|4\n",
       "games 1, parents 0, clones 0, resources 0, roms 2, resource roms 0, samples 0", ""},
      {"with its clones: every line naming it as parent",
       "pacman", 1,
       "game pacman|Pac-Man||||2\n  rom p1||1|1\n  rom p3||1|4\n"
       "game puckman|Puck Man|pacman|pacman||0\n  rom p2|p2|1|2\n"
       "game pacmanf|Pac Fast|pacman|pacman||0\n  rom p5||1|6\n",
       "games 3, parents 1, clones 2, resources 0, roms 4, resource roms 0, samples 0", ""},
      {"clones flag without a game loads everything",
       "", 1,
       "game pacman|Pac-Man||||2\n  rom p1||1|1\n  rom p3||1|4\n"
       "game puckman|Puck Man|pacman|pacman||2\n  rom p2|p2|1|2\n"
       "game mspac|Ms||||0\n  rom m1||1|3\n"
       "game pacmanf|Pac Fast|puckman|puckman||0\n  rom p4||1|5\n  rom p5||1|6\n",
       "games 4, parents 2, clones 2, resources 0, roms 6, resource roms 0, samples 0", ""},
      {"a clone on its own", "puckman", 0, "game puckman|Puck Man|pacman|pacman||0\n  rom p2|p2|1|2\n",
       "games 1, parents 0, clones 1, resources 0, roms 1, resource roms 0, samples 0",
       "Warning: puckman specifies an unknown parent (pacman)\n\n"},
      {"names are case-sensitive", "PACMAN", 1, "",
       "games 0, parents 0, clones 0, resources 0, roms 0, resource roms 0, samples 0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = testing::load_text(text, LoadOptions{c.filter, c.clones});
    EXPECT_EQ(loaded.result, 0);
    EXPECT_EQ(testing::dump_dat(loaded.dat), c.dump);
    EXPECT_EQ(counters(loaded.dat), c.counters);
    // Selecting puckman alone leaves its parent out of the load. That gives a warning and result
    // 0, where a missing parent in an unfiltered load is an error with result 1. The game keeps
    // its cloneof and counts as a clone, while parents stays 0.
    EXPECT_EQ(loaded.messages, c.messages);
  }
}

TEST(RomCenterReader, MissingParentAndMissingFileAreErrors) {
  testing::Loaded orphan = testing::load_text(k_header + rc("~gone~G~kid~K~r~1~N~O~1~\n~a~A~a~A~r~1~N~O~1~\n"));
  EXPECT_EQ(orphan.result, 1);
  EXPECT_EQ(orphan.messages, "Error: kid specifies an invalid parent (gone)\n");

  testing::TempDir dir;
  DatFile dat;
  dat.path = dir.file("missing.dat");
  // Left-over records that give the last two checks something to prove: a reader that returned on
  // the failed open without clearing the DatFile would leave three games and a count of 3.
  dat.games.resize(3);
  dat.game_count = 3;
  Console out;
  EXPECT_EQ(romcenter_one_pass(dat, LoadOptions{}, out), 1);
  EXPECT_EQ(out.text(), "Error opening " + dat.path + "\n");
  EXPECT_TRUE(dat.games.empty());
  EXPECT_EQ(dat.game_count, 0);
}

TEST(RomCenterReader, ManyGamesWithScatteredLines) {
  // every game's second line comes after all first lines, so each one is
  // found again among 50 thousand games
  constexpr int k_games = 50000;
  std::string text = k_header;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < k_games; ++i) {
      std::string name = cat("g", i);
      // Odd games are clones of the even game before them: g1 names g0, and g0 names itself, which
      // means no parent. The 50000 games thus give 25000 parents and 25000 clones.
      std::string parent = i % 2 == 1 ? cat("g", i - 1) : name;
      text += rc(cat("~", parent, "~P~", name, "~D", i, "~r", pass, "~", i, "~N~O~", pass + 1, "~\n"));
    }
  }
  testing::Loaded loaded = testing::load_text(text);
  ASSERT_EQ(loaded.result, 0) << loaded.messages.substr(0, 200);
  EXPECT_EQ(counters(loaded.dat),
            "games 50000, parents 25000, clones 25000, resources 0, roms 100000, resource roms 0, samples 0");
  for (int i : {0, 1, 12345, k_games - 1}) {
    SCOPED_TRACE(i);
    const GameRecord& game = loaded.dat.games[i];
    EXPECT_EQ(game.name, cat("g", i));
    EXPECT_EQ(game.description, cat("D", i));
    std::string roms;
    for_each_rom(loaded.dat, game, [&](const RomRecord& rom) { append_text(roms, rom.name, "=", rom.crc, " "); });
    // Both ROMs of g12345 must have the CRC 12345, so a second line added to the wrong game shows
    // up as a foreign CRC. r0 before r1 is the order of the lines in the file.
    EXPECT_EQ(roms, cat("r0=", i, " r1=", i, " "));
  }
}

// Game names with one 64-bit std::hash value, each game's lines far apart.
TEST(RomCenterReader, GamesOfOneUnkeyedHashStayApart) {
  const std::vector<std::string> names = testing::full_hash_collisions(10);
  std::string text = k_header;
  // the names may hold a '~' of their own
  for (const std::string& name : names) text += rc("~~~") + name + rc("~d~first~00000001~N~O~1~\n");
  // Runs from the last name to the first; i is tested before it is lowered, so the body sees size
  // - 1 down to 0. The games must still come out in the order of their first lines.
  for (size_t i = names.size(); i-- > 0;) text += rc("~~~") + names[i] + rc("~d~second~00000002~N~O~2~\n");
  testing::Loaded loaded = testing::load_text(text);
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  // Names taken for one another would share a record and leave fewer games than names. The loop
  // below indexes games by the same i, so a wrong size has to end the test here.
  ASSERT_EQ(loaded.dat.games.size(), names.size());
  EXPECT_EQ(loaded.dat.rom_count, static_cast<int32_t>(2 * names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    const GameRecord& game = loaded.dat.games[i];
    ASSERT_EQ(game.name, names[i]);
    std::string roms;
    for_each_rom(loaded.dat, game, [&](const RomRecord& rom) { roms += std::string(rom.name.view()) + " "; });
    ASSERT_EQ(roms, "first second ") << i;
  }
}

}  // namespace
}  // namespace quern
