/*
 * Checks the loading of JAS romlists, a format of fixed columns in which an empty line ends each
 * block. The helpers rom_line and block build well-formed text, and the cases bend one part of it
 * at a time, such as the title, the directory line, the columns or the ending. Results are
 * compared as a dump of games and ROMs followed by their totals, so a ROM that was counted without
 * its game being stored shows up as well.
 */
#include <gtest/gtest.h>

#include "readers/readers.h"
#include "test_support.h"

namespace quern {
namespace {

using testing::loaded_text;

// Columns 1-8, 9, 10-12, 13-14 and the size from column 15.
std::string rom_line(std::string name, std::string ext, std::string size, char column9 = ' ') {
  // Resizing pads a short name and would cut a long one, so the fields after it stay in their
  // columns.
  name.resize(8, ' ');
  ext.resize(3, ' ');
  return name + column9 + ext + "  " + size;
}

// A block with its "Directory" line third, as identification wants it,
// the two lines after it, its ROM lines and the empty line that ends it.
std::string block(const std::string& title, const std::string& directory, const std::vector<std::string>& roms) {
  // The two lines after the directory line stand for the table's heading, which the reader skips
  // without looking at them; the ROM lines start right below.
  std::string text = title + "\n(c) Maker\n" + directory + "\nFile         Size\n------------ ------\n";
  for (const std::string& rom : roms) text += rom + "\n";
  // The extra newline makes the empty line that stores the game. With no ROMs it comes straight
  // after the heading, which gives a game without any.
  return text + "\n";
}

TEST(JasReader, LoadsRomlistFile) {
  testing::Loaded loaded = testing::load_file(testing::data_path("jas_games.txt"));
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  EXPECT_EQ(loaded.messages, "");
  EXPECT_EQ(loaded.dat.format->description, "JAS Romlist");
  EXPECT_EQ(loaded_text(loaded),
            "game pacman|Pac-Man||||0\n"
            "  rom pacman.6e||4096|\n"
            "  rom pacman.6f||4096|\n"
            "  rom namcopac.6h||4096|\n"
            "game galaxian|Galaxian||||0\n"
            "  rom galmidw.u||2048|\n"
            "  rom 7l.bin||2048|\n"
            "game scramble|Scramble||||0\n"
            "  rom s1||4096|\n"
            "games 3 roms 6\n");
  EXPECT_EQ(loaded.dat.clone_count, 0);
  EXPECT_EQ(loaded.dat.parent_count, 0);
  // The format's blocks in this file name no parents, so no clone or parent is counted and no name
  // sets are made.
  EXPECT_TRUE(loaded.dat.name_sets.empty());
}

// Every text has a line starting with the keyword as its third line, since otherwise the file
// would not be identified. Blocks that bend the rules for that line therefore come second, after a
// plain one.
TEST(JasReader, Blocks) {
  struct Case {
    const char* label;
    std::string text;
    std::string loaded;
  };
  // The keyword has nine characters and the tenth is skipped unseen, so "DirectoryXabc" names the
  // game abc. A size is cut to twenty characters before its separators go:
  // "1,234,567,890,123,456,789" becomes "1,234,567,890,123,45" and then 123456789012345. Leading
  // zeros go too, so "0,001,024" gives 1024. In the file that ends without an empty line, B and C
  // are counted, which makes 3 ROMs, but their game is never stored.
  const Case cases[] = {
      {"title loses blanks at both ends", block("   Pac-Man \t ", "Directory: pacman", {"A"}),
       "game pacman|Pac-Man||||0\n  rom a|||\ngames 1 roms 1\n"},
      {"a tab before the title stays", block("\tPac-Man", "Directory: pacman", {"A"}),
       "game pacman|\tPac-Man||||0\n  rom a|||\ngames 1 roms 1\n"},
      {"name lowered, from the eleventh character", block("T", "Directory:PACMAN", {"A"}),
       "game pacman|T||||0\n  rom a|||\ngames 1 roms 1\n"},
      {"tenth character passed over whatever it is", block("T", "DirectoryXabc", {"A"}),
       "game abc|T||||0\n  rom a|||\ngames 1 roms 1\n"},
      {"blanks and tabs before the name skipped", block("T", "Directory:\t  Pac Man", {"A"}),
       "game pac man|T||||0\n  rom a|||\ngames 1 roms 1\n"},
      {"keyword alone gives an empty name", block("T", "Directory", {"A"}),
       "game |T||||0\n  rom a|||\ngames 1 roms 1\n"},
      {"keyword case counts", block("T", "Directory: a", {"A"}) + block("U", "DIRECTORY: b", {"B"}),
       "game a|T||||0\n  rom a|||\ngames 1 roms 1\n"},
      {"the two lines after the keyword are skipped whatever they hold",
       "T\n-\nDirectory: a\n\nDirectory: b\nA\n\n", "game a|T||||0\n  rom a|||\ngames 1 roms 1\n"},
      {"a third line of blanks is a rom with nothing in it", block("T", "Directory: a", {"     ", "B"}),
       "game a|T||||0\n  rom |||\n  rom b|||\ngames 1 roms 2\n"},
      {"an empty third line commits at once", block("T", "Directory: a", {}) + "X\n",
       "game a|T||||0\ngames 1 roms 0\n"},
      {"no comment cut", block("T", "Directory: a", {rom_line("ABC", "ROM", "1;2")}),
       "game a|T||||0\n  rom abc.rom||1;2|\ngames 1 roms 1\n"},
      {"columns, separators and the twenty-character cut",
       block("T", "Directory: a",
             {rom_line("AB", "C", "0,001,024", '.'), rom_line("ABCDEFGH", "", "100"),
              rom_line("X", "", "1,234,567,890,123,456,789")}),
       "game a|T||||0\n  rom ab.c||1024|\n  rom abcdefgh||100|\n  rom x||123456789012345|\ngames 1 roms 3\n"},
      {"a block without a directory line stores nothing",
       block("T", "Directory: a", {"A"}) + "U\n(c) Maker\n" + rom_line("B", "", "1") + "\n\n",
       "game a|T||||0\n  rom a|||\ngames 1 roms 1\n"},
      {"a title that is a directory line", block("T", "Directory: a", {"A"}) + "Directory: b\n-\n-\nB\n\n",
       "game a|T||||0\n  rom a|||\ngame b|Directory: b||||0\n  rom b|||\ngames 2 roms 2\n"},
      {"every empty line starts a new title", block("T", "Directory: a", {"A"}) + "\n\n" + block("U", "Directory: b", {"B"}),
       "game a|T||||0\n  rom a|||\ngame b|U||||0\n  rom b|||\ngames 2 roms 2\n"},
      {"file ending without an empty line stores no game",
       block("T", "Directory: a", {"A"}) + "U\n-\nDirectory: b\n-\n-\nB\nC",
       "game a|T||||0\n  rom a|||\ngames 1 roms 3\n"},
      {"end of file among the three lines", block("T", "Directory: a", {"A"}) + "U\nDirectory: b\n-\n-",
       "game a|T||||0\n  rom a|||\ngames 1 roms 1\n"},
      {"crlf line ends", "T \r\n-\r\nDirectory: a\r\n-\r\n-\r\nA\r\n\r\n",
       "game a|T||||0\n  rom a|||\ngames 1 roms 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = testing::load_text(c.text);
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(loaded_text(loaded), c.loaded);
  }
}

TEST(JasReader, GameFilter) {
  const std::string text = block("Pac-Man", "Directory: PACMAN", {"A", "B"}) + block("Galaxian", "Directory: galaxian", {"C"});
  // The filter is compared with the name after lowering, so "PACMAN" finds nothing even though the
  // file spells it that way. The number after the filter is the clones flag.
  const testing::FilterCase cases[] = {
      {"lower-cased name selects", "pacman", 0, "game pacman|Pac-Man||||0\n  rom a|||\n  rom b|||\ngames 1 roms 2\n", ""},
      {"upper-case filter never matches", "PACMAN", 0, "games 0 roms 0\n", ""},
      {"clones flag changes nothing", "galaxian", 1, "game galaxian|Galaxian||||0\n  rom c|||\ngames 1 roms 1\n", ""},
  };
  testing::expect_filter_cases(text, testing::Counted::games_and_roms, cases);
}

TEST(JasReader, Identification) {
  // Line numbers count from zero, so 2 is the third line, the only one that is looked at. The
  // keyword must start that line in exactly this case.
  const testing::IdentifyCase cases[] = {
      {"third line", 2, "Directory: PACMAN", true},
      {"second line does not count", 1, "Directory: PACMAN", false},
      {"fourth line does not count", 3, "Directory: PACMAN", false},
      {"indented", 2, " Directory: PACMAN", false},
      {"case counts", 2, "DIRECTORY: PACMAN", false},
  };
  testing::expect_identify_cases(identify_jas, cases);
}

}  // namespace
}  // namespace quern
