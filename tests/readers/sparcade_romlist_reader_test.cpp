/*
 * Loads Sparcade romlist text and compares a dump of the games with the expected one. The reader
 * works as a small state machine: a line of five dashes switches it on, a header with a bracket
 * gives name and description, the line below is passed over, lines led by two spaces add roms, and
 * an empty line stores the game. Apart from the identification test, the loads name the format
 * themselves.
 */
#include <gtest/gtest.h>

#include "formats/format_registry.h"
#include "readers/readers.h"
#include "test_support.h"

namespace quern {
namespace {

using testing::loaded_text;

// Names the format outright, since the sample file loaded by its path alone ends with result -1.
testing::Loaded load_romlist(std::string_view text, const LoadOptions& options = {}) {
  return testing::load_as(sparcade_romlist_format(), text, options);
}

TEST(SparcadeRomlistReader, LoadsRomlistFile) {
  testing::Loaded loaded = load_romlist(testing::read_file(testing::data_path("sparcade_romlist_games.txt")));
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  EXPECT_EQ(loaded.messages, "");
  EXPECT_EQ(loaded.dat.format->description, "Sparcade Romlist");
  EXPECT_EQ(loaded_text(loaded),
            "game pacman|Pac-Man (Namco 1980)||||0\n"
            "  rom 6e.|||\n"
            "      alt pacman.6e=\n"
            "      alt 6e.=\n"
            "  rom prog.6h|||\n"
            "      alt namcopac.=\n"
            "      alt prog.6h=\n"
            "game galaxian|Galaxian||||0\n"
            "  rom galmidw.u|||\n"
            "      alt galmidw.u=\n"
            "game scramble|Scramble||||0\n"
            "games 3 roms 3\n");
  EXPECT_EQ(loaded.dat.name_sets.size(), loaded.dat.roms.size());
  EXPECT_EQ(loaded.dat.clone_count, 0);
}

// Loading without a given format fails and reports the path, yet the identify function called
// directly accepts "made by Sparcade" on the fifth line. Its comparison is case-sensitive.
TEST(SparcadeRomlistReader, IdentificationNeverChoosesIt) {
  std::string path = testing::data_path("sparcade_romlist_games.txt");
  testing::Loaded loaded = testing::load_file(path);
  EXPECT_EQ(loaded.result, -1);
  EXPECT_EQ(loaded.messages, "Can't identify type for '" + path + "'\n");

  IdentifyLines lines;
  lines[4] = "made by Sparcade";
  EXPECT_TRUE(identify_sparcade_romlist(lines));
  lines[4] = "made by SPARCADE";
  EXPECT_FALSE(identify_sparcade_romlist(lines));
}

// The header is cut at its last closing bracket; the name follows the first opening bracket and
// the description ends before the last space. "A [b] [c]" is cut to "A [b] [c", giving the name
// "b] [c" and the description "A [b]". With no space, the whole cut text is the description.
TEST(SparcadeRomlistReader, Headers) {
  struct Case {
    const char* label;
    std::string header;
    std::string game;  // name|description
  };
  const Case cases[] = {
      {"name in brackets, description before the last space", "Space Game (1981) [spcgame]",
       "spcgame|Space Game (1981)"},
      {"name keeps its case", "Space Game [SpcGame]", "SpcGame|Space Game"},
      {"without a space the description keeps bracket and name", "Game[name]", "name|Game[name"},
      {"without a closing bracket nothing is cut", "Game [name", "name|Game"},
      {"cut at the last closing bracket, name after the first opening one", "A [b] [c]", "b] [c|A [b]"},
      {"a closing bracket before every opening one leaves no name", "a]b[c", "|a"},
      {"leading spaces of the description skipped", "   Space Game [spc]", "spc|Space Game"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The single dash fills the line that is passed over after a header, and without the empty
    // line at the end no game would be stored.
    testing::Loaded loaded = load_romlist("-----\n" + c.header + "\n-\n\n");
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(loaded_text(loaded), "game " + c.game + "||||0\ngames 1 roms 0\n");
  }
}

// The second line after a header is not tested for a bracket, so "  x [h]" there is a rom line.
// From the third line on it is a new header: h replaces g as the name, but rom a stays and b joins
// it, because no empty line stored g in between.
TEST(SparcadeRomlistReader, Blocks) {
  struct Case {
    const char* label;
    std::string text;
    std::string loaded;
  };
  // The filler is a dot at the end of the word, so d becomes "d." while b.C only turns into b.c.
  // Where the file ends without an empty line, game h is not stored, but its roms b and c still
  // count, hence 3 roms.
  const Case cases[] = {
      {"every word gets the filler unless it has a dot", "-----\nG [g]\n-\n  A b.C  \td\n  e   \n\n",
       "game g|G||||0\n  rom d.|||\n      alt a.=\n      alt b.c=\n      alt d.=\n  rom e.|||\n      alt e.=\n"
       "games 1 roms 2\n"},
      {"more than eight names are all kept", "-----\nG [g]\n-\n  a b c d e f g h i\n\n",
       "game g|G||||0\n  rom i.|||\n      alt a.=\n      alt b.=\n      alt c.=\n      alt d.=\n      alt e.=\n"
       "      alt f.=\n      alt g.=\n      alt h.=\n      alt i.=\ngames 1 roms 1\n"},
      {"no dash line, no games", "Sparcade\nG [g]\n-\n  a\n\n", "games 0 roms 0\n"},
      {"a dash line with a trailing blank does not count", "----- \nG [g]\n-\n  a\n\n", "games 0 roms 0\n"},
      {"the first line after a header is passed over", "-----\nG [g]\n  a\n  b\n\n",
       "game g|G||||0\n  rom b.|||\n      alt b.=\ngames 1 roms 1\n"},
      {"the second line after a header is never a header", "-----\nG [g]\n-\n  x [h]\n\n",
       "game g|G||||0\n  rom [h].|||\n      alt x.=\n      alt [h].=\ngames 1 roms 1\n"},
      {"a rom line with a bracket is a header, and the blocks merge", "-----\nG [g]\n-\n  a\n  x [h]\n-\n  b\n\n",
       "game h|x||||0\n  rom a.|||\n      alt a.=\n  rom b.|||\n      alt b.=\ngames 1 roms 2\n"},
      {"a tab or a single space does not start a rom line", "-----\nG [g]\n-\n\ta\n b\n\n",
       "game g|G||||0\ngames 1 roms 0\n"},
      {"other lines are ignored", "-----\nG [g]\n-\n  a\nnote\n  b\n\n",
       "game g|G||||0\n  rom a.|||\n      alt a.=\n  rom b.|||\n      alt b.=\ngames 1 roms 2\n"},
      {"file ending without an empty line stores no game", "-----\nG [g]\n-\n  a\n\nH [h]\n-\n  b\n  c\n",
       "game g|G||||0\n  rom a.|||\n      alt a.=\ngames 1 roms 3\n"},
      {"end of file under a header", "-----\nG [g]\n-\n  a\n\nH [h]\n-", "game g|G||||0\n  rom a.|||\n      alt a.=\ngames 1 roms 1\n"},
      {"crlf line ends", "-----\r\nG [g]\r\n-\r\n  a\r\n\r\n", "game g|G||||0\n  rom a.|||\n      alt a.=\ngames 1 roms 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = load_romlist(c.text);
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(loaded_text(loaded), c.loaded);
  }
}

TEST(SparcadeRomlistReader, GameFilter) {
  // One dash line at the top serves both blocks, but each block needs its own empty line to be
  // stored.
  const std::string text = "-----\nPac-Man [pacman]\n-\n  a\n\nGalaxian [Galaxian]\n-\n  b\n\n";
  const testing::FilterCase cases[] = {
      {"exact name selects", "Galaxian", 0, "game Galaxian|Galaxian||||0\n  rom b.|||\n      alt b.=\ngames 1 roms 1\n", ""},
      {"case counts", "galaxian", 0, "games 0 roms 0\n", ""},
      {"clones flag changes nothing", "pacman", 1, "game pacman|Pac-Man||||0\n  rom a.|||\n      alt a.=\ngames 1 roms 1\n", ""},
  };
  testing::expect_filter_cases(text, testing::Counted::games_and_roms, cases, &sparcade_romlist_format());
}

}  // namespace
}  // namespace quern
