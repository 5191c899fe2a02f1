/*
 * Loads listings that open with JUST FOR FUN and compares the resulting records with text dumps.
 * Most inputs are put together from k_top, game() and rom_line(), so a case spells out just the
 * part it is about, and go through testing::load_text. The expected strings come from dump_dat,
 * which gives the records, or from loaded_text, which adds a last line with the totals of games
 * and ROMs. The totals matter, because ROMs can be counted for a game that is not stored.
 */
#include <gtest/gtest.h>

#include "readers/readers.h"
#include "test_support.h"

namespace quern {
namespace {

using testing::dump_dat;
using testing::loaded_text;

// Columns 1-8, 9, 10-12, 13-14 and the size from column 15.
std::string rom_line(std::string name, std::string ext, std::string size, char column9 = ' ') {
  // resize pads short parts with blanks and cuts long ones, which keeps the later columns in
  // place: 8 + 1 + 3 + 2 characters put the size at column 15. For AB, C, 1 and a dot the line is
  // "AB", six blanks, ".C", four blanks, "1".
  name.resize(8, ' ');
  ext.resize(3, ' ');
  return name + column9 + ext + "  " + size;
}

// A game in the usual layout: title, header, set name, list header, ROM lines, end of list.
std::string game(const std::string& title, const std::string& name, const std::vector<std::string>& roms) {
  // The row of dashes fills the one line that is skipped between the header and the set name;
  // without it the name itself would be skipped.
  std::string text = "### " + title + " ###\n    directory name:\n    ---------------\n" + name + "\n    names:\n";
  for (const std::string& rom : roms) text += rom + "\n";
  // The extra line feed makes the empty line that ends the ROM list and stores the game. Without
  // it the game would be missing from the dump.
  return text + "\n";
}

// The phrase in exactly this case is what identifies the format, so a text without it would not
// reach this reader.
const std::string k_top = "JUST FOR FUN\n\n";

TEST(JustForFunReader, LoadsListingFile) {
  testing::Loaded loaded = testing::load_file(testing::data_path("jff_games.txt"));
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  EXPECT_EQ(loaded.messages, "");
  EXPECT_EQ(loaded.dat.format->description, "Just For Fun Text");
  // The total of 7 is 4 + 2 + 1 ROMs. A ROM without a size, such as galmidw.v, counts like the
  // others.
  EXPECT_EQ(loaded_text(loaded),
            "game pacman|Pac-Man||||0\n"
            "  rom pacman.6e||2048|\n"
            "  rom pacman.6f||2048|\n"
            "  rom namcopac.6h||1024|\n"
            "  rom 82s126||256|\n"
            "game galaxian|Galaxian (Midway)||||0\n"
            "  rom galmidw.u||2048|\n"
            "  rom galmidw.v|||\n"
            "game scramble|Scramble||||0\n"
            "  rom s1||4096|\n"
            "games 3 roms 7\n");
  EXPECT_EQ(loaded.dat.clone_count, 0);
  EXPECT_EQ(loaded.dat.parent_count, 0);
  EXPECT_EQ(loaded.dat.resource_count, 0);
  EXPECT_EQ(loaded.dat.sample_count, 0);
  EXPECT_TRUE(loaded.dat.name_sets.empty());
}

// Wraps one ROM line at a time in the same game g with title T, so the expected dumps differ in
// the ROM alone. Names, extensions and letters in the size come out in lower case.
TEST(JustForFunReader, RomLineColumns) {
  struct Case {
    const char* label;
    std::string line;
    std::string rom;  // name|merge|size|crc
  };
  // The order of the steps shows in the size cases. 1,234,567,890,123,456,789 is first cut to
  // twenty characters, 1,234,567,890,123,45, and then loses its commas, which leaves the fifteen
  // digits 123456789012345. Removing the commas first would keep all nineteen digits. Column 10
  // decides about the extension: with a tab there, the XY after it is dropped too, while the size
  // in column 15 is still read.
  const Case cases[] = {
      {"short name padded, dot in column 9", rom_line("AB", "C", "1", '.'), "ab.c||1|"},
      {"blank extension gives no dot", rom_line("ABCDEFGH", "", "100"), "abcdefgh||100|"},
      {"column 9 is not looked at", "ABCDEFGHXYZW  5", "abcdefgh.yzw||5|"},
      {"blank inside the extension left out", rom_line("X", "A B", "7"), "x.ab||7|"},
      {"tab in column 10 gives no dot", "ABC     \t\tXY  5", "abc||5|"},
      {"tab in the name stays", "A\tB", "a\tb|||"},
      {"line ends inside the extension", "ABC      R", "abc.r|||"},
      {"line ends before column 10", "ABC", "abc|||"},
      {"thousands separators and zeros", rom_line("X", "BIN", "0,001,024"), "x.bin||1024|"},
      {"blanks and tabs inside the size", rom_line("X", "BIN", "1 0\t24 "), "x.bin||1024|"},
      {"size of zero is empty", rom_line("X", "BIN", "0000"), "x.bin|||"},
      {"size cut at twenty characters", rom_line("X", "", "1234567890123456789012345"), "x||12345678901234567890|"},
      {"cut before commas go", rom_line("X", "", "1,234,567,890,123,456,789"), "x||123456789012345|"},
      {"letters kept in the size", rom_line("X", "", "12K"), "x||12k|"},
      {"comment drops the size after it", rom_line("ABC", "ROM", ";1024"), "abc.rom|||"},
      {"comment after the size", rom_line("ABC", "ROM", "64 ; was 32"), "abc.rom||64|"},
      {"line of blanks gives an empty rom", "     ", "|||"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = testing::load_text(k_top + game("T", "g", {c.line}));
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(dump_dat(loaded.dat), "game g|T||||0\n  rom " + c.rom + "\n");
  }
}

// Follows the reader from title to header, skipped line, set name, names: and ROM list, and back
// out at an empty line. The title outlives a game until another replaces it, which is why b is
// stored as First.
TEST(JustForFunReader, LineTests) {
  struct Case {
    const char* label;
    std::string body;
    std::string loaded;
  };
  // substr(10) takes off "### X ###" and its line feed, so that ###ab### is the title line. A
  // ;note line inside a list adds an empty ROM and closes the list, so B is ignored: a, the empty
  // one and c make 3. At the end of the file without an empty line, B and C are counted though h
  // is not stored, hence 1 game and 3 ROMs. In the CR LF case the 12 stands in columns 11 and 12
  // behind a blank column 10, so it is neither extension nor size.
  const Case cases[] = {
      {"blanks before the title skipped", game("   Pac-Man", "pacman", {"A"}),
       "game pacman|Pac-Man||||0\n  rom a|||\ngames 1 roms 1\n"},
      {"title of eight characters is empty", "###ab###\n" + game("X", "g", {"A"}).substr(10),
       "game g|||||0\n  rom a|||\ngames 1 roms 1\n"},
      {"title of three characters is empty", "###\n    directory name:\n\ng\n    names:\nA\n\n",
       "game g|||||0\n  rom a|||\ngames 1 roms 1\n"},
      {"framed header is title and header", "### directory name: ###\nskipped\nFramed\n    names:\nA\n\n",
       "game framed|directory name:||||0\n  rom a|||\ngames 1 roms 1\n"},
      {"header needs four characters first", "   directory name:\n-\nx\n    names:\nA\n\n", "games 0 roms 0\n"},
      {"header with text after the colon", "### T ###\n    directory name: x\n-\ng\n    names:\nA\n\n",
       "games 0 roms 0\n"},
      {"directory line taken whole, lowered", game("T", " Pac Man ", {"A"}),
       "game  pac man |T||||0\n  rom a|||\ngames 1 roms 1\n"},
      {"the line under the header is skipped whatever it holds",
       "### T ###\n    directory name:\n    names:\ng\n    names:\nA\n\n", "game g|T||||0\n  rom a|||\ngames 1 roms 1\n"},
      {"empty lines after names: skipped", "### T ###\n    directory name:\n-\ng\n    names:\n\n\n\nA\n\n",
       "game g|T||||0\n  rom a|||\ngames 1 roms 1\n"},
      {"comment at the start ends the list too", game("T", "g", {"A", ";note", "B"}) + game("U", "h", {"C"}),
       "game g|T||||0\n  rom a|||\n  rom |||\ngame h|U||||0\n  rom c|||\ngames 2 roms 3\n"},
      {"a title inside an open list is also a rom line",
       "### T ###\n    directory name:\n-\ng\n    names:\nA\n### Next ###\n\n",
       "game g|Next||||0\n  rom a|||\n  rom ###next|||\ngames 1 roms 2\n"},
      {"a game without its own title inherits the last one",
       game("First", "a", {"A"}) + "    directory name:\n-\nb\n    names:\nB\n\n",
       "game a|First||||0\n  rom a|||\ngame b|First||||0\n  rom b|||\ngames 2 roms 2\n"},
      {"rom lines outside a list are ignored", "A\nB\n" + game("T", "g", {"A"}) + "C\n",
       "game g|T||||0\n  rom a|||\ngames 1 roms 1\n"},
      {"empty lines outside a list commit nothing", game("T", "g", {"A"}) + "\n\n### U ###\n\n",
       "game g|T||||0\n  rom a|||\ngames 1 roms 1\n"},
      {"file ending without an empty line stores no game", game("T", "g", {"A"}) + "### U ###\n    directory name:\n-\nh\n    names:\nB\nC\n",
       "game g|T||||0\n  rom a|||\ngames 1 roms 3\n"},
      {"end of file under the header", "### T ###\n    directory name:\n-\n", "games 0 roms 0\n"},
      {"end of file among the empty lines after names:", "### T ###\n    directory name:\n-\ng\n    names:\n\n",
       "games 0 roms 0\n"},
      {"crlf line ends", "### T ###\r\n    directory name:\r\n-\r\ng\r\n    names:\r\nA         12\r\n\r\n",
       "game g|T||||0\n  rom a|||\ngames 1 roms 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = testing::load_text(k_top + c.body);
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(loaded_text(loaded), c.loaded);
  }
}

TEST(JustForFunReader, GameFilter) {
  // PACMAN is in upper case on purpose: the set name is lowered before the filter is compared, but
  // the filter is taken as given. ROMs of games passed over stay out of the totals, hence 2 and
  // not 4.
  const std::string text = k_top + game("Pac-Man", "PACMAN", {"A", "B"}) + game("Galaxian", "galaxian", {"C"}) +
                           game("Scramble", "scramble", {"D"});
  const testing::FilterCase cases[] = {
      {"lower-case name selects", "pacman", 0, "game pacman|Pac-Man||||0\n  rom a|||\n  rom b|||\ngames 1 roms 2\n", ""},
      {"upper-case filter never matches", "PACMAN", 0, "games 0 roms 0\n", ""},
      {"clones flag changes nothing", "galaxian", 1, "game galaxian|Galaxian||||0\n  rom c|||\ngames 1 roms 1\n", ""},
  };
  testing::expect_filter_cases(text, testing::Counted::games_and_roms, cases);
}

TEST(JustForFunReader, Identification) {
  // The number is the line's index from zero, so 9 is the tenth line. The phrase may stand
  // anywhere in the line, but its case has to match.
  const testing::IdentifyCase cases[] = {
      {"first line", 0, "JUST FOR FUN", true},
      {"anywhere in the tenth line", 9, "  made by the JUST FOR FUN team", true},
      {"case counts", 0, "Just For Fun", false},
      {"nothing", 3, "### Pac-Man ###", false},
  };
  testing::expect_identify_cases(identify_just_for_fun, cases);
}

}  // namespace
}  // namespace quern
