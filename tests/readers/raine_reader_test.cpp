/*
 * Holds the Raine reader to its rules by loading short texts and sample files and comparing a dump
 * of the records with the expected text. Most texts are k_header followed by game blocks, since
 * the first two lines decide whether a file is recognised. The tables then follow the state
 * carried from line to line: name and description outlive a block, while selection, cloneof and
 * romof end when a game is stored. The last tests cover the game filter, the linking of clones to
 * parents, and real files.
 */
#include <gtest/gtest.h>

#include "readers/readers.h"
#include "test_support.h"

namespace quern {
namespace {

using testing::dump_dat;
using testing::loaded_text;

// Makes loaded_text end with clone and parent counts as well as games and roms, so linking is
// checked too.
constexpr testing::Counted k_counted = testing::Counted::clones_and_parents;

// The name line is needed for identification but is also read as a statement, which leaves
// "Raine", quotes included, as the current name when the first game block starts.
const std::string k_header = "emulator (\n\tname \"Raine\"\n\tversion \"0.97.6\"\n)\n\n";

// In the dump a game shows name, description, cloneof and romof first and a number last; a rom
// shows name, merge name, size and CRC. The number is 2 for 1941, which has a clone here, and 1
// for kof98, whose romof is neogeo.
TEST(RaineReader, LoadsGameinfoFile) {
  testing::Loaded loaded = testing::load_file(testing::data_path("raine_games.dat"));
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  EXPECT_EQ(loaded.messages, "");
  EXPECT_EQ(loaded.dat.format->description, "RAINE Gameinfo");
  EXPECT_EQ(loaded_text(loaded, k_counted),
            "game 1941j|1941: Counter Attack (Japan)|1941|1941||0\n"
            "  rom 41_36.12f||131072|7fbd42ab\n"
            "  rom 41_9.12b|41_9.12b|65536|0f9d8527\n"
            "game 1941|1941: Counter Attack (World)||||2\n"
            "  rom 41e_30.rom||131072|9f270a9e\n"
            "  rom 41_9.12b||65536|0f9d8527\n"
            "game kof98|The King of Fighters '98||neogeo||1\n"
            "  rom 242-p1.bin||2097152|61ac868a\n"
            "games 3 clones 1 parents 1 roms 5\n");
  // 1941j stands before 1941 in the records, so this text can only be filled in once the parent
  // has been read too.
  EXPECT_EQ(loaded.dat.games[0].parent_description, "1941: Counter Attack (World)");
  EXPECT_EQ(loaded.dat.resource_count, 0);
  EXPECT_EQ(loaded.dat.resource_rom_count, 0);
  EXPECT_EQ(loaded.dat.sample_count, 0);
  EXPECT_TRUE(loaded.dat.name_sets.empty());
}

TEST(RaineReader, Identification) {
  struct Case {
    const char* label;
    std::string first;
    std::string second;
    bool recognised;
  };
  // The first line is compared whole, so one blank more on either side fails it, while the second
  // is searched for the name with its quotes and in this exact case.
  const Case cases[] = {
      {"emulator block naming Raine", "emulator (", "\tname \"Raine\"", true},
      {"name found anywhere in the second line", "emulator (", "x name \"Raine\" y", true},
      {"trailing blank after the opener", "emulator ( ", "\tname \"Raine\"", false},
      {"blank before the opener", " emulator (", "\tname \"Raine\"", false},
      {"emulator named in lower case", "emulator (", "\tname \"raine\"", false},
      {"name without quotes", "emulator (", "\tname Raine", false},
      {"first line is a game", "game (", "\tname \"Raine\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    IdentifyLines lines;
    lines[0] = c.first;
    lines[1] = c.second;
    EXPECT_EQ(identify_raine(lines), c.recognised);
  }
}

TEST(RaineReader, NameIsOnlyLookedForOnTheSecondLine) {
  IdentifyLines lines;
  lines[0] = "emulator (";
  lines[2] = "\tname \"Raine\"";
  EXPECT_FALSE(identify_raine(lines));
}

TEST(RaineReader, StatementValues) {
  struct Case {
    const char* label;
    std::string lines;  // inside one game block
    std::string game;   // the dumped game
  };
  // A value starts one character past its keyword, whatever that character is: namesake loses name
  // and the s, leaving ake. A description that then starts with a quote loses it and the closing
  // one; after two blanks the value starts with a blank instead, so both quotes stay. Size 0010
  // becomes 10, size 0 becomes empty, and CRC ABC is padded to 00000ABC. A romof must be exactly
  // neogeo to give the number 1, so one trailing blank leaves 0.
  const Case cases[] = {
      {"quoted name keeps its quotes", "\tname \"my game\"\n", "game \"my game\"|||||0\n"},
      {"inner and trailing blanks stay", "\tname my game  \n", "game my game  |||||0\n"},
      {"character after the keyword passed over", "\tname\tpac\n", "game pac|||||0\n"},
      {"keyword that merely begins the word", "\tnamesake\n", "game ake|||||0\n"},
      {"keyword alone gives an empty name", "\tname\n", "game |||||0\n"},
      {"japanese title cut", "\tname a\n\tdescription \"Title\" japanese \"Other\"\n", "game a|Title||||0\n"},
      {"inner quotes kept", "\tname a\n\tdescription \"The \"Best\" Game\"\n", "game a|The \"Best\" Game||||0\n"},
      {"unclosed quote", "\tname a\n\tdescription \"Open\n", "game a|Open||||0\n"},
      {"unquoted value taken whole", "\tname a\n\tdescription Pac \"Man\" \n", "game a|Pac \"Man\" ||||0\n"},
      {"two blanks keep both quotes", "\tname a\n\tdescription  \"Pac-Man\"\n", "game a|\"Pac-Man\"||||0\n"},
      {"blanks inside quotes skipped", "\tname a\n\tdescription \"  Pac-Man\"\n", "game a|Pac-Man||||0\n"},
      {"description beginning with a parenthesis", "\tname a\n\tdescription ) x\n\trom ( name r )\n",
       "game a|) x||||0\n  rom r|||\n"},
      {"description beginning with a keyword", "\tname a\n\tdescription romof neogeo\n",
       "game a|romof neogeo||||0\n"},
      {"romof neogeo marks the game", "\tname a\n\tromof neogeo\n", "game a|||neogeo||1\n"},
      {"romof with more after neogeo", "\tname a\n\tromof neogeo \n", "game a|||neogeo ||0\n"},
      {"romof neogeo in other case", "\tname a\n\tromof NeoGeo\n", "game a|||NeoGeo||0\n"},
      {"cloneof naming the game itself", "\tname a\n\tcloneof a\n", "game a|||||0\n"},
      {"rom statement keeps its case", "\tname a\n\trom ( name A.BIN merge M.BIN size 0010 crc ABC )\n",
       "game a|||||0\n  rom A.BIN|M.BIN|10|00000ABC\n"},
      {"quoted rom name loses its quotes", "\tname a\n\trom ( name \"my file.bin\" size 0 crc 1 )\n",
       "game a|||||0\n  rom my file.bin|||00000001\n"},
      {"samples and sampleof ignored", "\tname a\n\tsampleof a\n\tsample x.wav\n", "game a|||||0\n"},
      {"other keywords ignored", "\tname a\n\tyear 1990\n\tmanufacturer \"x\"\n", "game a|||||0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = testing::load_text(k_header + "game (\n" + c.lines + ")\n");
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(dump_dat(loaded.dat), c.game);
  }
}

// The 1 comes from the name neogeo, as no romof is given. The block counts as a game and its rom
// as a rom, so both resource counters stay zero.
TEST(RaineReader, ResourceBlockIsAnOrdinaryGame) {
  testing::Loaded loaded = testing::load_text(k_header + "resource (\n\tname neogeo\n\trom ( name sp.bin size 1 )\n)\n");
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  EXPECT_EQ(loaded_text(loaded, k_counted), "game neogeo|||||1\n  rom sp.bin||1|\ngames 1 clones 0 parents 0 roms 1\n");
  EXPECT_EQ(loaded.dat.resource_count, 0);
  EXPECT_EQ(loaded.dat.resource_rom_count, 0);
}

TEST(RaineReader, EmulatorBlock) {
  struct Case {
    const char* label;
    std::string text;
    std::string loaded;
  };
  // Closing the emulator block stores nothing and leaves selection, name and romof as they were.
  // So a following block that holds only a rom is stored under "Raine", and a romof read in the
  // emulator block is still pending when game a is closed, giving neogeo and the number 1.
  const Case cases[] = {
      {"never stored, its closing does not end a game", k_header, "games 0 clones 0 parents 0 roms 0\n"},
      {"its selection and name carry into a game without a name line",
       k_header + "game (\n\trom ( name a.bin size 1 )\n)\n",
       "game \"Raine\"|||||0\n  rom a.bin||1|\ngames 1 clones 0 parents 0 roms 1\n"},
      {"pending romof survives its closing", "emulator (\n\tname \"Raine\"\n\tromof neogeo\n)\ngame (\n\tname a\n)\n",
       "game a|||neogeo||1\ngames 1 clones 0 parents 0 roms 0\n"},
      {"a later emulator line opens it again",
       k_header + "game (\n\tname a\n)\nemulator (\n)\ngame (\n\tname b\n)\n",
       "game a|||||0\ngame b|||||0\ngames 2 clones 0 parents 0 roms 0\n"},
      {"closed by an indented parenthesis", "emulator (\n\tname \"Raine\"\n  )\ngame (\n\tname a\n)\n",
       "game a|||||0\ngames 1 clones 0 parents 0 roms 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = testing::load_text(c.text);
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(loaded_text(loaded, k_counted), c.loaded);
  }
}

TEST(RaineReader, GameBoundaries) {
  struct Case {
    const char* label;
    std::string text;
    std::string loaded;
  };
  // A cloneof line selects a game just as a name line does: the third block of the first case has
  // no name, yet it is stored under the inherited b and A. A block with only a rom line stays
  // unselected, and its rom is not kept. In a selected block roms are stored as they are read, but
  // the game only at its closing parenthesis, so a file ending inside block b counts 1 game and 2
  // roms.
  const Case cases[] = {
      {"name and description inherited by the next blocks",
       k_header + "game (\n\tname a\n\tdescription \"A\"\n)\ngame (\n\tname b\n\trom ( name b.bin )\n)\n"
                  "game (\n\tcloneof a\n)\n",
       "game a|A||||2\ngame b|A||||0\n  rom b.bin|||\ngame b|A|a|||0\ngames 3 clones 1 parents 1 roms 1\n"},
      {"block without a name line is not selected",
       k_header + "game (\n\tname a\n)\ngame (\n\trom ( name b.bin )\n)\n",
       "game a|||||0\ngames 1 clones 0 parents 0 roms 0\n"},
      {"cloneof and romof cleared by a commit",
       k_header + "game (\n\tname b\n)\ngame (\n\tname a\n\tcloneof b\n\tromof b\n)\ngame (\n\tname c\n)\n",
       "game b|||||2\ngame a||b|b||0\ngame c|||||0\ngames 3 clones 1 parents 1 roms 0\n"},
      {"file ending inside a selected block",
       k_header + "game (\n\tname a\n)\ngame (\n\tname b\n\trom ( name b1 )\n\trom ( name b2 )\n",
       "game a|||||0\ngames 1 clones 0 parents 0 roms 2\n"},
      {"crlf line ends", "emulator (\r\n\tname \"Raine\"\r\n)\r\ngame (\r\n\tname a \r\n\tdescription \"A\"\r\n)\r\n",
       "game a |A||||0\ngames 1 clones 0 parents 0 roms 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = testing::load_text(c.text);
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(loaded_text(loaded, k_counted), c.loaded);
  }
}

TEST(RaineReader, GameFilter) {
  const std::string text = k_header +
                           "game (\n\tname pacman\n\tdescription \"Pac-Man\"\n\trom ( name p1 size 1 crc 1 )\n)\n"
                           "game (\n\tname puckman\n\tdescription \"Puck Man\"\n\tcloneof pacman\n"
                           "\trom ( name u1 size 2 crc 2 )\n)\n"
                           "game (\n\tname galaxian\n\tdescription \"Galaxian\"\n\trom ( name g1 size 3 crc 3 )\n)\n";
  // The number after the filter asks for clones as well. With 0, pacman ends in 0 because no clone
  // of it was loaded; with 1 it ends in 2. Choosing puckman alone leaves its parent out: the
  // cloneof name stays, clones are 1 and parents 0, and the unknown parent is only a warning.
  const testing::FilterCase cases[] = {
      {"parent alone", "pacman", 0, "game pacman|Pac-Man||||0\n  rom p1||1|00000001\ngames 1 clones 0 parents 0 roms 1\n",
       ""},
      {"parent and its clones", "pacman", 1,
       "game pacman|Pac-Man||||2\n  rom p1||1|00000001\ngame puckman|Puck Man|pacman|||0\n  rom u1||2|00000002\n"
       "games 2 clones 1 parents 1 roms 2\n",
       ""},
      {"clone alone", "puckman", 0,
       "game puckman|Puck Man|pacman|||0\n  rom u1||2|00000002\ngames 1 clones 1 parents 0 roms 1\n",
       "Warning: puckman specifies an unknown parent (pacman)\n\n"},
      {"filter in other case matches nothing", "PACMAN", 0, "games 0 clones 0 parents 0 roms 0\n", ""},
  };
  testing::expect_filter_cases(text, k_counted, cases);
}

// Without a filter no game is left out, so the parent cannot merely have been passed over, and the
// load returns 1 where the filtered clone above only warns.
TEST(RaineReader, MissingParentIsAnError) {
  testing::Loaded loaded = testing::load_text(k_header + "game (\n\tname a\n\tcloneof zz\n)\n");
  EXPECT_EQ(loaded.result, 1);
  EXPECT_EQ(loaded.messages, "Error: a specifies an invalid parent (zz)\n");
}

TEST(RaineReader, RealGameinfoFiles) {
  struct Case {
    const char* file;
    int32_t games;
  };
  const Case cases[] = {{"raine-0.97.6-gameinfo.dat", 1074}, {"raine-0.96.12a-gameinfo.dat", 1064}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = testing::realdat_path(c.file);
    // GTEST_SKIP returns from the test, so load_file is not called with the empty path of a file
    // that is not there.
    if (path.empty()) GTEST_SKIP() << testing::realdat_missing(c.file);
    testing::Loaded loaded = testing::load_file(path);
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(loaded.dat.format->description, "RAINE Gameinfo");
    EXPECT_EQ(loaded.dat.game_count, c.games);
    EXPECT_GT(loaded.dat.clone_count, 0);
    EXPECT_GT(loaded.dat.parent_count, 0);
    EXPECT_EQ(loaded.dat.games[0].name, "1941j");
    EXPECT_EQ(loaded.dat.games[0].description, "1941: Counter Attack (Japan)");
    EXPECT_EQ(loaded.dat.games[0].cloneof, "1941");
    // The roms of all games share one array; a game's roms field is the index of its first one.
    const RomRecord& first = loaded.dat.roms[loaded.dat.games[0].roms];
    EXPECT_EQ(first.name, "41_36.12f");
    EXPECT_EQ(first.size, "131072");
    EXPECT_EQ(first.crc, "7fbd42ab");
    for (const GameRecord& game : loaded.dat.games) {
      // Holds for these files because the quotes round a title and a japanese title after it are
      // cut; a quote inside a title would be kept.
      EXPECT_EQ(game.description.find("japanese"), std::string::npos) << game.name.view();
      EXPECT_EQ(game.description.find('"'), std::string::npos) << game.name.view();
    }
  }
}

TEST(RaineReader, RawGameinfoWithBannerIsNotIdentified) {
  std::string path = testing::realdat_path("raine-0.97.6-gameinfo-raw.dat");
  if (path.empty()) GTEST_SKIP() << testing::realdat_missing("raine-0.97.6-gameinfo-raw.dat");
  testing::Loaded loaded = testing::load_file(path);
  // The result -1 means that no format was recognised, as opposed to the 1 of a recognised file
  // that fails to load.
  EXPECT_EQ(loaded.result, -1);
  EXPECT_EQ(loaded.messages, "Can't identify type for '" + path + "'\n");
}

}  // namespace
}  // namespace quern
