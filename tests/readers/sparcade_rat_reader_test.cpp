/*
 * Loads Sparcade RAT text and compares a dump of the result with the expected games and roms. A
 * path line opens a game, an ext line sets the extension for the rom lines below it, and a rom
 * line adds one rom with its alternate names. A data file covers the whole route, while tables of
 * short texts cover single rules, the game filter and identification.
 */
#include <gtest/gtest.h>

#include "readers/readers.h"
#include "test_support.h"

namespace quern {
namespace {

using testing::dump_dat;
using testing::loaded_text;

TEST(SparcadeRatReader, LoadsRatFile) {
  testing::Loaded loaded = testing::load_file(testing::data_path("sparcade_rat_games.txt"));
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  EXPECT_EQ(loaded.messages, "");
  EXPECT_EQ(loaded.dat.format->description, "Sparcade RAT File");
  EXPECT_EQ(loaded_text(loaded),
            "game pacman|||||0\n"
            "  rom pm1.bin|||\n"
            "      alt 6e.bin=\n"
            "      alt 6e.rom=\n"
            "      alt pm1.bin=\n"
            "  rom 6h.bin|||\n"
            "      alt 6h.bin=\n"
            "game Galaxian|||||0\n"
            "  rom v.x|||\n"
            "      alt u=\n"
            "      alt v.x=\n"
            "  rom v.x|||\n"
            "      alt u=\n"
            "      alt v.x=\n"
            "game scramble|||||0\n"
            "  rom s2.rom|||\n"
            "      alt s1.rom=\n"
            "      alt s2.rom=\n"
            "  rom s3.b|||\n"
            "      alt s3.b=\n"
            "games 3 roms 6\n");
  // There is one name set per rom even when two roms list the same names, as both v.x entries of
  // Galaxian do.
  EXPECT_EQ(loaded.dat.name_sets.size(), loaded.dat.roms.size());
  EXPECT_EQ(loaded.dat.clone_count, 0);
  EXPECT_EQ(loaded.dat.parent_count, 0);
}

// The first word of a rom line is dropped, the last names the rom, and all after the first, the
// last included, become alternates. Words without a dot get the current extension, cut to three
// characters: after "ext: binary", "x p" gives p.bin.
TEST(SparcadeRatReader, RomLines) {
  struct Case {
    const char* label;
    std::string lines;
    std::string roms;
  };
  // An ext line acts only on rom lines below it, so p keeps .bin when a later line sets rom for q.
  // A colon anywhere after the first word makes a rom line void.
  const Case cases[] = {
      {"a single word gives an empty rom", "x\n", "  rom |||\n"},
      {"no extension set: names as written", "x a b.c\n", "  rom b.c|||\n      alt a=\n      alt b.c=\n"},
      {"a word with a dot gets no extension", "ext: bin\nx a.rom b\n",
       "  rom b.bin|||\n      alt a.rom=\n      alt b.bin=\n"},
      {"runs of blanks and tabs separate", "x \t a\t\tb  \t\n", "  rom b|||\n      alt a=\n      alt b=\n"},
      {"lower-cased", "X PROG.1 Gfx\n", "  rom gfx|||\n      alt prog.1=\n      alt gfx=\n"},
      {"one-character extension", "ext: b\nx p q\n", "  rom q.b|||\n      alt p.b=\n      alt q.b=\n"},
      {"two-character extension", "ext: bi\nx p q\n", "  rom q.bi|||\n      alt p.bi=\n      alt q.bi=\n"},
      {"first three characters of a longer extension", "ext: binary\nx p\n", "  rom p.bin|||\n      alt p.bin=\n"},
      {"extension right after the colon", "ext:bin\nx p\n", "  rom p.bin|||\n      alt p.bin=\n"},
      {"extension after a tab, lowered", "ext:\t BIN\nx p\n", "  rom p.bin|||\n      alt p.bin=\n"},
      {"an empty extension line sets none", "ext: bin\next:\nx p\n", "  rom p|||\n      alt p=\n"},
      {"a second extension line replaces the first", "ext: bin\nx p\next: rom\nx q\n",
       "  rom p.bin|||\n      alt p.bin=\n  rom q.rom|||\n      alt q.rom=\n"},
      {"more than eight names are all kept", "x a b c d e f g h i j\n",
       "  rom j|||\n      alt a=\n      alt b=\n      alt c=\n      alt d=\n      alt e=\n      alt f=\n      alt g=\n"
       "      alt h=\n      alt i=\n      alt j=\n"},
      {"ignored lines", "\n a b\n\ta b\n#x a\nx a:b\nx a b:\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The path line must come first, because rom lines ahead of any path are not stored.
    testing::Loaded loaded = testing::load_text("path: g\n" + c.lines);
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(dump_dat(loaded.dat), "game g|||||0\n" + c.roms);
  }
}

// A new path clears the extension: p under "ext: bin" becomes p.bin, but q in the next game stays
// q. A game is stored even with an empty path or no roms, and the end of the text completes the
// last one without any closing marker.
TEST(SparcadeRatReader, Games) {
  struct Case {
    const char* label;
    std::string text;
    std::string loaded;
  };
  const Case cases[] = {
      {"a path line ends the extension", "path: a\next: bin\nx p\npath: b\nx q\n",
       "game a|||||0\n  rom p.bin|||\n      alt p.bin=\ngame b|||||0\n  rom q|||\n      alt q=\ngames 2 roms 2\n"},
      {"games without roms are stored", "path: a\npath: b\n", "game a|||||0\ngame b|||||0\ngames 2 roms 0\n"},
      {"path text as written after blanks", "path:\t  Pac Man \t\n", "game Pac Man|||||0\ngames 1 roms 0\n"},
      {"an empty path", "path:\nx a\n", "game |||||0\n  rom a|||\n      alt a=\ngames 1 roms 1\n"},
      {"rom lines before the first path store nothing", "x a\n#\npath: g\nx b\n",
       "game g|||||0\n  rom b|||\n      alt b=\ngames 1 roms 1\n"},
      {"crlf line ends", "path: g\r\next: bin\r\nx a\r\n", "game g|||||0\n  rom a.bin|||\n      alt a.bin=\ngames 1 roms 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = testing::load_text(c.text);
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(loaded_text(loaded), c.loaded);
  }
}

TEST(SparcadeRatReader, GameFilter) {
  // Galaxian has two roms and neighbours on both sides, so counts of 1 and 2 also show that roms
  // of unselected games are left out.
  const std::string text = "path: pacman\nx a\npath: Galaxian\nx b\nx c\npath: scramble\nx d\n";
  const testing::FilterCase cases[] = {
      {"exact path selects", "Galaxian", 0,
       "game Galaxian|||||0\n  rom b|||\n      alt b=\n  rom c|||\n      alt c=\ngames 1 roms 2\n", ""},
      {"case counts", "galaxian", 0, "games 0 roms 0\n", ""},
      {"clones flag changes nothing", "pacman", 1, "game pacman|||||0\n  rom a|||\n      alt a=\ngames 1 roms 1\n", ""},
  };
  testing::expect_filter_cases(text, testing::Counted::games_and_roms, cases);
}

// The number is a zero-based line index, 9 being the tenth line. The lower-case keyword must start
// the line, but no blank is needed after the colon.
TEST(SparcadeRatReader, Identification) {
  const testing::IdentifyCase cases[] = {
      {"first line", 0, "path: pacman", true},
      {"tenth line", 9, "path:x", true},
      {"indented", 0, " path: pacman", false},
      {"case counts", 0, "Path: pacman", false},
  };
  testing::expect_identify_cases(identify_sparcade_rat, cases);
}

}  // namespace
}  // namespace quern
