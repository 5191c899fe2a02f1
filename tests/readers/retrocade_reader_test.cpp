/*
 * Loads small romlists, many of them built with game_line, and compares the dumped games with the
 * expected ones. The format goes by position: a game name starts at column 59 of its line, a rom
 * name at column 9 of a line that begins with two blanks, and an empty line stores the game. Until
 * that empty line the reader gathers roms and remembers their names, which the tests on repeated
 * names and game boundaries rely on.
 */
#include <gtest/gtest.h>

#include "readers/readers.h"
#include "test_support.h"
#include "dat/colliding_names.h"

namespace quern {
namespace {

using testing::loaded_text;

// "Game:" and its text, padded so that name starts at column name_column.
std::string game_line(const std::string& text, const std::string& name, size_t name_column = 59) {
  std::string line = "Game:" + text;
  // Columns count from 1, so the default leaves 58 characters before the name. name_column must be
  // at least 1, and a text reaching past it is cut rather than pushing the name along.
  line.resize(name_column - 1, ' ');
  return line + name + "\n";
}

TEST(RetrocadeReader, LoadsRomlistFile) {
  testing::Loaded loaded = testing::load_file(testing::data_path("retrocade_games.txt"));
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  EXPECT_EQ(loaded.messages, "");
  EXPECT_EQ(loaded.dat.format->description, "Retrocade Romlist");
  EXPECT_EQ(loaded_text(loaded),
            "game pacman|Pac-Man||||0\n"
            "  rom pacman.6e|||\n"
            "  rom pacman.6f|||\n"
            "  rom namcopac.6h|||\n"
            "game galaxian|Galaxian||||0\n"
            "  rom galmidw.u|||\n"
            "  rom pacman.6f|||\n"
            "game scramble|Scramble||||0\n"
            "games 3 roms 5\n");
  EXPECT_EQ(loaded.dat.clone_count, 0);
  EXPECT_EQ(loaded.dat.parent_count, 0);
  EXPECT_TRUE(loaded.dat.name_sets.empty());
}

TEST(RetrocadeReader, GameLines) {
  struct Case {
    const char* label;
    std::string line;
    std::string game;  // name|description
  };
  // The line is cut at its last dot first, and the description then at its last parenthesis. With
  // Dr. Who and no extension the last dot is in the title, so the line ends after Dr and nothing
  // is left at column 59. Without a parenthesis the description runs on into the name: "Game:
  // Pac-Man" takes 13 of the 58 columns, which leaves the 45 blanks expected before pacman.
  const Case cases[] = {
      {"extension cut, name lowered", game_line(" Pac-Man (Namco 1980)", "PacMan.Zip"), "pacman|Pac-Man"},
      {"name one column early loses its first character", game_line(" Pac-Man (Namco)", "pacman.zip", 58),
       "acman|Pac-Man"},
      {"name one column late gains a blank", game_line(" Pac-Man (Namco)", "pacman.zip", 60), " pacman|Pac-Man"},
      {"only the last extension goes", game_line(" Pac-Man (Namco)", "pac.man.zip"), "pac.man|Pac-Man"},
      {"last parenthesis cut, description case kept", game_line(" PAC-MAN (Namco) (1980)\t", "pacman.zip"),
       "pacman|PAC-MAN (Namco)"},
      {"without a parenthesis the name stays in the description", game_line(" Pac-Man", "pacman.zip"),
       "pacman|Pac-Man" + std::string(45, ' ') + "pacman"},
      {"without an extension a dot of the title cuts the line", game_line(" Dr. Who (1980)", "drwho"), "|Dr"},
      {"line ending before column 59 has an empty name", "Game: Short (1980)\n", "|Short"},
      {"description from column 7", game_line("Pac-Man (Namco)", "pacman.zip"), "pacman|ac-Man"},
      {"blanks at the start of the description skipped", game_line("    Pac-Man (Namco)", "pacman.zip"),
       "pacman|Pac-Man"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The added line end makes the empty line that stores the game.
    testing::Loaded loaded = testing::load_text(c.line + "\n");
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(loaded_text(loaded), "game " + c.game + "||||0\ngames 1 roms 0\n");
  }
}

TEST(RetrocadeReader, RomLines) {
  const std::string top = game_line(" Game (Maker)", "g.zip");
  struct Case {
    const char* label;
    std::string lines;
    std::string loaded;
  };
  // A name is cut at the parenthesis, trimmed and lowered before it is compared with those already
  // stored, so A.1 (again) repeats a.1. A line of two blanks and a note becomes a rom with an
  // empty name; the second such line repeats that empty name, so the case ends with 2 roms and not
  // 3.
  const Case cases[] = {
      {"name from column 9, lowered, note cut", "  ROM:  PROG.1 (4096 bytes)\n", "  rom prog.1|||\ngames 1 roms 1\n"},
      {"columns 3 to 8 are passed over whatever they hold", "  xxxxxxabc\n", "  rom abc|||\ngames 1 roms 1\n"},
      {"blanks inside the name kept, trailing ones trimmed", "  ROM:  my file\t \n",
       "  rom my file|||\ngames 1 roms 1\n"},
      {"line ending before column 9 gives an empty name", "  ROM:\n", "  rom |||\ngames 1 roms 1\n"},
      {"same name twice is stored once", "  ROM:  a.1\n  ROM:  A.1 (again)\n  ROM:  b.1\n  ROM:  a.1\n",
       "  rom a.1|||\n  rom b.1|||\ngames 1 roms 2\n"},
      {"a line its cut empties is a rom and does not end the game", "  (note)\n  ROM:  a.1\n  (other)\n",
       "  rom |||\n  rom a.1|||\ngames 1 roms 2\n"},
      {"one blank or a tab is not a rom line", " ROM:   a.1\n\tROM:  b.1\n", "games 1 roms 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = testing::load_text(top + c.lines + "\n");
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(loaded_text(loaded), "game g|Game||||0\n" + c.loaded);
  }
}

TEST(RetrocadeReader, GameBoundaries) {
  struct Case {
    const char* label;
    std::string text;
    std::string loaded;
  };
  // Roms are stored at once, the game only at an empty line. A second game line without one before
  // it therefore replaces name and description but keeps the roms and the remembered names, and
  // a.1 is dropped when it comes again. A file ending too early still counts rom b.1, though game
  // b is missing.
  const Case cases[] = {
      {"same name in two games stored in both",
       game_line(" A (x)", "a.zip") + "  ROM:  c.1\n\n" + game_line(" B (x)", "b.zip") + "  ROM:  c.1\n\n",
       "game a|A||||0\n  rom c.1|||\ngame b|B||||0\n  rom c.1|||\ngames 2 roms 2\n"},
      {"games without an empty line between merge",
       game_line(" A (x)", "a.zip") + "  ROM:  a.1\n" + game_line(" B (x)", "b.zip") + "  ROM:  b.1\n  ROM:  a.1\n\n",
       "game b|B||||0\n  rom a.1|||\n  rom b.1|||\ngames 1 roms 2\n"},
      {"several empty lines commit once", game_line(" A (x)", "a.zip") + "\n\n\n", "game a|A||||0\ngames 1 roms 0\n"},
      {"file ending without an empty line stores no game",
       game_line(" A (x)", "a.zip") + "\n" + game_line(" B (x)", "b.zip") + "  ROM:  b.1\n",
       "game a|A||||0\ngames 1 roms 1\n"},
      {"other lines are ignored", game_line(" A (x)", "a.zip") + "Files:\n  ROM:  a.1\n--\n\n",
       "game a|A||||0\n  rom a.1|||\ngames 1 roms 1\n"},
      {"crlf line ends", "Game: A (x)                                               a.zip\r\n  ROM:  a.1\r\n\r\n",
       "game a|A||||0\n  rom a.1|||\ngames 1 roms 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = testing::load_text(c.text);
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(loaded_text(loaded), c.loaded);
  }
}

TEST(RetrocadeReader, GameFilter) {
  const std::string text = game_line(" Pac-Man (Namco)", "PACMAN.ZIP") + "  ROM:  pm.1\n  ROM:  shared.1\n\n" +
                           game_line(" Galaxian (Midway)", "galaxian.zip") + "  ROM:  shared.1\n  ROM:  gx.1\n\n";
  // Both games list shared.1; choosing galaxian must still give it that rom, although the game
  // passed over named it first.
  const testing::FilterCase cases[] = {
      {"lower-cased name selects", "pacman", 0, "game pacman|Pac-Man||||0\n  rom pm.1|||\n  rom shared.1|||\ngames 1 roms 2\n", ""},
      {"upper-case filter never matches", "PACMAN", 0, "games 0 roms 0\n", ""},
      {"an unselected game's roms are not remembered", "galaxian", 1,
       "game galaxian|Galaxian||||0\n  rom shared.1|||\n  rom gx.1|||\ngames 1 roms 2\n", ""},
  };
  testing::expect_filter_cases(text, testing::Counted::games_and_roms, cases);
}

TEST(RetrocadeReader, Identification) {
  const testing::IdentifyCase cases[] = {
      {"first line", 0, "Game: Pac-Man", true},
      {"exactly the keyword", 0, "Game:", true},
      {"indented", 0, " Game: Pac-Man", false},
      {"case counts", 0, "game: Pac-Man", false},
      {"second line does not count", 1, "Game: Pac-Man", false},
  };
  testing::expect_identify_cases(identify_retrocade, cases);
}

// ROM names with one 64-bit std::hash value, each listed twice: the game
// keeps each once, in the order of first appearance.
TEST(RetrocadeReader, RomNamesOfOneUnkeyedHashAreKeptOnceEach) {
  const std::vector<std::string> names = testing::full_hash_collisions(10);
  std::string text = game_line(" Many ROMs (x)", "many.zip");
  // The second round comes after the whole list, so comparing a rom only with the one before it
  // would not find the repeats.
  for (int round = 0; round < 2; ++round) {
    // Two blanks and six filler characters put the name at column 9.
    for (const std::string& name : names) text += "  ......" + name + "\n";
  }
  testing::Loaded loaded = testing::load_text(text + "\n");
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  ASSERT_EQ(loaded.dat.games.size(), 1u);
  std::vector<std::string> stored;
  for_each_rom(loaded.dat, loaded.dat.games[0], [&](const RomRecord& rom) { stored.emplace_back(rom.name.view()); });
  EXPECT_EQ(stored, names);
}

}  // namespace
}  // namespace quern
