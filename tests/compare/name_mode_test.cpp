// The comparison in name mode, on datfiles built in code: what each
// difference line says, where it stands, and which format flags allow it.
#include <gtest/gtest.h>

#include "compare_fixtures.h"

namespace quern {
namespace {

using testing::compare;
using testing::Compared;
using testing::GameSpec;
using testing::make_dat;
using testing::RomSpec;

// Checks the text a name-mode comparison writes, down to the order of its lines. The tests build
// two datfiles with make_dat, run compare and match the log, and often the console text and the
// count, against literal text. The format flags steer the result: parents, romof values, merge
// names, CRCs and hashes are compared when both sides have the flag, and for romof and merges a
// flag on one side gives a warning instead. Difference lines count towards the total, warnings do
// not, and the console gets the warnings alone.
constexpr uint32_t k_listinfo = 0x27f;

TEST(CompareNames, EveryKindOfLineInWalkOrder) {
  DatFile first = make_dat("a.dat", k_listinfo,
                           {
                               {.name = "omega", .roms = {{.name = "o.bin", .size = "1", .crc = "00000001"}}},
                               {.name = "gamma",
                                .cloneof = "gp",
                                .romof = "gr",
                                .roms = {{.name = "z.bin", .size = "16", .crc = "0000aaaa"},
                                         {.name = "m.bin", .size = "32", .crc = "0000bbbb", .merge = "m0"},
                                         {.name = "c.bin", .size = "8", .crc = "0000cccc"},
                                         {.name = "a.bin", .size = "1", .crc = "00001111"}}},
                               {.name = "beta"},
                           });
  DatFile second = make_dat("b.dat", k_listinfo,
                            {
                                {.name = "zeta"},
                                {.name = "gamma",
                                 .cloneof = "gq",
                                 .romof = "gs",
                                 .roms = {{.name = "a.bin", .size = "2", .crc = "00001111"},
                                          {.name = "m.bin", .size = "32", .crc = "0000BBBB", .merge = "m1"},
                                          {.name = "d.bin", .size = "4", .crc = "0000dddd"},
                                          {.name = "z.bin", .size = "16", .crc = "0000aaaa"}}},
                                {.name = "alpha", .roms = {{.name = "x.bin", .size = "1", .crc = "00000001"}}},
                            });
  // Games and ROMs are walked in name order whatever their order in the lists, so alpha from the
  // second side comes before beta from the first. Within gamma the parent and romof lines precede
  // the ROM lines, and a ROM's merge line precedes its CRC line. z.bin is equal and silent. The
  // CRCs of m.bin differ in letter case alone and still make a line, since CRC texts are compared
  // exactly.
  Compared result = compare(first, second);
  EXPECT_EQ(result.log,
            "alpha: **game** missing in a.dat\n"
            "beta: **game** missing in b.dat\n"
            "gamma: **game** has different parents ('gp' and 'gq')\n"
            "gamma: **game** has different romof values ('gr' and 'gs')\n"
            "gamma: a.bin has different sizes (1 - 2)\n"
            "gamma: c.bin [0000cccc] missing in b.dat\n"
            "gamma: d.bin [0000dddd] missing in a.dat\n"
            "gamma: m.bin has different merge names (m0 - m1)\n"
            "gamma: m.bin has different CRCs (0000bbbb - 0000BBBB)\n"
            "omega: **game** missing in b.dat\n"
            "zeta: **game** missing in a.dat\n"
            "Total of 11 differences found.\n\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.differences, 11);
}

TEST(CompareNames, EqualDatfilesHaveNoDifferences) {
  const std::vector<GameSpec> games = {
      {.name = "b",
       .cloneof = "a",
       .romof = "a",
       .roms = {{.name = "1", .size = "4", .crc = "0000000f", .merge = "1"}}},
      {.name = "a",
       .roms = {{.name = "1", .size = "4", .crc = "0000000f"}, {.name = "2", .size = "8", .crc = "00000010"}}},
  };
  const struct {
    const char* label;
    std::vector<GameSpec> games;
  } cases[] = {
      {"two games", games},
      {"no games", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Flags 0x1f lack the romof bit 0x20 and the merge bit 0x40 on both sides, so those fields
    // bring neither a line nor a warning. A pair of empty datfiles closes with the same text as an
    // equal pair, and the blank line after it is part of that text.
    Compared result = compare(make_dat("a.dat", 0x1f, c.games), make_dat("b.dat", 0x1f, c.games));
    EXPECT_EQ(result.log, "No differences found.\n\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.differences, 0);
  }
}

// One pair of games that differs in every way; the format flags of each side
// decide which differences are written and which are counted as warnings.
TEST(CompareNames, FormatFlagsGateEachComparison) {
  // a.bin has no size on this side and 8 on the other, so it gives no size line but can be counted
  // as lacking one. d.bin on the other side has no size either, yet it has no partner and is left
  // out of the warning counts.
  const std::vector<GameSpec> first_games = {
      {.name = "g",
       .cloneof = "p",
       .romof = "r1",
       .roms = {{.name = "a.bin", .size = "", .crc = "11111111", .merge = "m1"},
                {.name = "b.bin", .size = "16", .crc = "aaaaaaaa"},
                {.name = "c.bin", .size = "8", .crc = "cccccccc"}}},
  };
  const std::vector<GameSpec> second_games = {
      {.name = "g",
       .cloneof = "q",
       .romof = "r2",
       .roms = {{.name = "a.bin", .size = "8", .crc = "22222222", .merge = "m2"},
                {.name = "b.bin", .size = "32", .crc = "AAAAAAAA", .merge = "b.bin"},
                {.name = "d.bin", .size = "", .crc = "dddddddd"}}},
  };
  const std::string parents = "g: **game** has different parents ('p' and 'q')\n";
  const std::string romof = "g: **game** has different romof values ('r1' and 'r2')\n";
  // This line is expected in every case, even with flags 0x1: sizes are compared whenever both
  // texts are given, and the size flag 0x4 governs the warning alone.
  const std::string sizes = "g: b.bin has different sizes (16 - 32)\n";
  const std::string missing = "g: c.bin missing in b.dat\ng: d.bin missing in a.dat\n";
  struct Case {
    const char* label;
    uint32_t first_flags;
    uint32_t second_flags;
    std::string log;
    std::string warnings;
  };
  // The bits switched here are 0x4 for sizes, 0x8 for CRCs, 0x10 for parents, 0x20 for romof and
  // 0x40 for merges. A CRC difference needs 0x8 on both sides, but the bracketed CRC of a missing
  // ROM needs it just on the side that has the ROM. A one-sided 0x20 or 0x40 checks that side
  // against itself: p and r1 differ, so one game counts; m2 differs from a.bin and counts, while
  // b.bin equals its own name and does not.
  const Case cases[] = {
      {"nothing but names", 0x1, 0x1, sizes + missing + "Total of 3 differences found.\n\n", ""},
      {"CRCs on both", 0x9, 0x9,
       "g: a.bin has different CRCs (11111111 - 22222222)\n" + sizes +
           "g: b.bin has different CRCs (aaaaaaaa - AAAAAAAA)\n"
           "g: c.bin [cccccccc] missing in b.dat\n"
           "g: d.bin [dddddddd] missing in a.dat\n"
           "Total of 5 differences found.\n\n",
       ""},
      {"CRCs on the first only", 0x9, 0x1,
       sizes + "g: c.bin [cccccccc] missing in b.dat\ng: d.bin missing in a.dat\nTotal of 3 differences found.\n\n",
       ""},
      {"CRCs on the second only", 0x1, 0x9,
       sizes + "g: c.bin missing in b.dat\ng: d.bin [dddddddd] missing in a.dat\nTotal of 3 differences found.\n\n",
       ""},
      {"parents on both", 0x11, 0x11, parents + sizes + missing + "Total of 4 differences found.\n\n", ""},
      {"parents on the first only", 0x11, 0x1, sizes + missing + "Total of 3 differences found.\n\n", ""},
      {"parents on the second only", 0x1, 0x11, sizes + missing + "Total of 3 differences found.\n\n", ""},
      {"romof on both", 0x21, 0x21, romof + sizes + missing + "Total of 4 differences found.\n\n", ""},
      {"romof on the first only", 0x21, 0x1, sizes + missing + "Total of 3 differences found.\n\n",
       "Warning: 1 games in a.dat use differing cloneof/romof names.\n"},
      {"romof on the second only", 0x1, 0x21, sizes + missing + "Total of 3 differences found.\n\n",
       "Warning: 1 games in b.dat use differing cloneof/romof names.\n"},
      {"merges on both", 0x41, 0x41,
       "g: a.bin has different merge names (m1 - m2)\n"
       "g: b.bin has different merge names ( - b.bin)\n" +
           sizes + missing + "Total of 5 differences found.\n\n",
       ""},
      {"merges on the first only", 0x41, 0x1, sizes + missing + "Total of 3 differences found.\n\n",
       "Warning: 1 ROMs in a.dat use differing merge names.\n"},
      {"merges on the second only, one equal to its ROM name", 0x1, 0x41,
       sizes + missing + "Total of 3 differences found.\n\n", "Warning: 1 ROMs in b.dat use differing merge names.\n"},
      {"sizes on both", 0x5, 0x5, sizes + missing + "Total of 3 differences found.\n\n",
       "Warning: 1 ROMs in a.dat don't specify their size.\n"},
      {"sizes on the first only", 0x5, 0x1, sizes + missing + "Total of 3 differences found.\n\n", ""},
      {"sizes on the second only", 0x1, 0x5, sizes + missing + "Total of 3 differences found.\n\n", ""},
      {"Listinfo on both", k_listinfo, k_listinfo,
       parents + romof +
           "g: a.bin has different merge names (m1 - m2)\n"
           "g: a.bin has different CRCs (11111111 - 22222222)\n"
           "g: b.bin has different merge names ( - b.bin)\n" +
           sizes +
           "g: b.bin has different CRCs (aaaaaaaa - AAAAAAAA)\n"
           "g: c.bin [cccccccc] missing in b.dat\n"
           "g: d.bin [dddddddd] missing in a.dat\n"
           "Total of 9 differences found.\n\n",
       "Warning: 1 ROMs in a.dat don't specify their size.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Compared result =
        compare(make_dat("a.dat", c.first_flags, first_games), make_dat("b.dat", c.second_flags, second_games));
    std::string log = c.log;
    if (!c.warnings.empty()) {
      // the warnings stand between the difference lines and the total
      size_t total = log.rfind("Total of");
      // In the log the warnings have a blank line before and after them, on the console just the
      // one after. insert throws when rfind has found no total, so a case with warnings must also
      // expect a total line, as each of these does.
      log.insert(total, "\n" + c.warnings + "\n");
    }
    EXPECT_EQ(result.log, log);
    // Without warnings the console stays empty, with no blank line either.
    EXPECT_EQ(result.out, c.warnings.empty() ? "" : c.warnings + "\n");
  }
}

TEST(CompareNames, RomofWarningsSkipNeogeoAndParentsAndUnmatchedGames) {
  struct Case {
    const char* cloneof;
    const char* romof;
    bool counted;
  };
  // A game counts when its cloneof and romof differ and its romof is not exactly neogeo. An empty
  // value takes part: nothing against bios counts, and so does p against nothing. Neogeo with a
  // capital is a name like others and counts. The last case is silent already because its two
  // values are equal.
  const Case cases[] = {
      {"", "", false},    {"p", "p", false}, {"", "neogeo", false}, {"p", "neogeo", false},
      {"", "bios", true}, {"p", "", true},   {"p", "Neogeo", true}, {"neogeo", "neogeo", false},
  };
  std::vector<GameSpec> first_games;
  std::vector<GameSpec> second_games;
  int counted = 0;
  for (size_t k = 0; k < std::size(cases); ++k) {
    std::string name = "game" + std::to_string(k);
    first_games.push_back({.name = name, .cloneof = cases[k].cloneof, .romof = cases[k].romof});
    // The value other matches none of the first side's names, so a comparison of parents or romof
    // values would show up as extra lines in the log.
    second_games.push_back({.name = name, .cloneof = "other", .romof = "other"});
    if (cases[k].counted) ++counted;
  }
  ASSERT_EQ(counted, 3);
  // Nothing against x would count as well, but solo has no partner in the second datfile: it adds
  // its missing line and leaves the warning at 3 rather than 4.
  first_games.push_back({.name = "solo", .romof = "x"});
  // the other side has neither parents nor romof values
  const uint32_t plain = 0xd;
  Compared result = compare(make_dat("a.dat", k_listinfo, first_games), make_dat("b.dat", plain, second_games));
  EXPECT_EQ(result.log,
            "solo: **game** missing in b.dat\n"
            "\nWarning: 3 games in a.dat use differing cloneof/romof names.\n\n"
            "Total of 1 differences found.\n\n");
  EXPECT_EQ(result.out, "Warning: 3 games in a.dat use differing cloneof/romof names.\n\n");

  // with the sides exchanged the second counter rises instead
  Compared exchanged = compare(make_dat("b.dat", plain, second_games), make_dat("a.dat", k_listinfo, first_games));
  // The file names move with their datfiles. a.dat is now the second argument and still the one
  // the warning names, so the text is the same as before.
  EXPECT_EQ(exchanged.log,
            "solo: **game** missing in b.dat\n"
            "\nWarning: 3 games in a.dat use differing cloneof/romof names.\n\n"
            "Total of 1 differences found.\n\n");
  EXPECT_EQ(exchanged.out, "Warning: 3 games in a.dat use differing cloneof/romof names.\n\n");
}

TEST(CompareNames, ClosingBlockOrder) {
  struct Case {
    const char* label;
    uint32_t first_flags;
    uint32_t second_flags;
    int first_samples;
    int second_samples;
    std::string warnings;
  };
  // 0x65 adds romof and merges to the sizes of 0x5. Those two warnings move to the side that has
  // the flags, while the size warnings appear for both datfiles, the first one's ahead of the
  // second's.
  const Case cases[] = {
      {"romof and merges only in the first", 0x65, 0x5, 0, 2,
       "Warning: 1 games in a.dat use differing cloneof/romof names.\n"
       "Warning: 2 ROMs in a.dat don't specify their size.\n"
       "Warning: 1 ROMs in b.dat don't specify their size.\n"
       "Warning: 2 ROMs in a.dat use differing merge names.\n"
       "Warning: Sample comparison not supported.\n"},
      {"romof and merges only in the second", 0x5, 0x65, 1, 0,
       "Warning: 1 games in b.dat use differing cloneof/romof names.\n"
       "Warning: 2 ROMs in a.dat don't specify their size.\n"
       "Warning: 1 ROMs in b.dat don't specify their size.\n"
       "Warning: 1 ROMs in b.dat use differing merge names.\n"
       "Warning: Sample comparison not supported.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Neither ROM has a size here, which gives the 2 in the size warning; x and y both differ from
    // the ROM names 1 and 2, which gives the 2 in the merge warning. romof r against an empty
    // cloneof counts one game.
    DatFile first = make_dat("a.dat", c.first_flags,
                             {{.name = "g",
                               .romof = "r",
                               .roms = {{.name = "1", .merge = "x"}, {.name = "2", .merge = "y"}},
                               .samples = c.first_samples}});
    // Here one ROM lacks its size. Of the merge names z counts and 2 does not, being the ROM's own
    // name.
    DatFile second = make_dat("b.dat", c.second_flags,
                              {{.name = "g",
                                .romof = "r",
                                .roms = {{.name = "1", .merge = "z"}, {.name = "2", .size = "4", .merge = "2"}},
                                .samples = c.second_samples}});
    Compared result = compare(first, second);
    // With no difference lines ahead of it, the log opens with the blank line that sets the
    // warnings apart. Five warnings still leave the count at 0.
    EXPECT_EQ(result.log, "\n" + c.warnings + "\nNo differences found.\n\n");
    EXPECT_EQ(result.out, c.warnings + "\n");
    EXPECT_EQ(result.differences, 0);
  }
}

TEST(CompareNames, SamplesOnEitherSideAreNotCompared) {
  struct Case {
    const char* label;
    int first_samples;
    int second_samples;
    std::string log;
    std::string out;
  };
  // Any sample on either side brings the warning once, without a number or a datfile name; 1
  // against 2 is no difference.
  const Case cases[] = {
      {"none", 0, 0, "No differences found.\n\n", ""},
      {"first only", 3, 0, "\nWarning: Sample comparison not supported.\n\nNo differences found.\n\n",
       "Warning: Sample comparison not supported.\n\n"},
      {"second only", 0, 1, "\nWarning: Sample comparison not supported.\n\nNo differences found.\n\n",
       "Warning: Sample comparison not supported.\n\n"},
      {"both", 1, 2, "\nWarning: Sample comparison not supported.\n\nNo differences found.\n\n",
       "Warning: Sample comparison not supported.\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Compared result = compare(make_dat("a.dat", k_listinfo, {{.name = "g", .samples = c.first_samples}}),
                              make_dat("b.dat", k_listinfo, {{.name = "g", .samples = c.second_samples}}));
    EXPECT_EQ(result.log, c.log);
    EXPECT_EQ(result.out, c.out);
  }
}

TEST(CompareNames, DuplicateRomNamesMatchInListOrder) {
  // In name order, with ties kept in list order, this side reads a.bin 00000001, a.bin 00000002,
  // b.bin, c.bin.
  const std::vector<GameSpec> twice = {{.name = "g",
                                        .roms = {{.name = "b.bin", .size = "4", .crc = "0000000b"},
                                                 {.name = "a.bin", .size = "4", .crc = "00000001"},
                                                 {.name = "c.bin", .size = "4", .crc = "0000000c"},
                                                 {.name = "a.bin", .size = "4", .crc = "00000002"}}}};
  const std::vector<GameSpec> once = {{.name = "g",
                                       .roms = {{.name = "a.bin", .size = "4", .crc = "00000002"},
                                                {.name = "b.bin", .size = "4", .crc = "0000000b"},
                                                {.name = "c.bin", .size = "4", .crc = "0000000c"}}}};
  // The earlier a.bin meets the single a.bin of the other side, although the later one has the
  // matching CRC, so there is a CRC line and a missing line. A sort that did not keep ties in
  // order could pair 00000002 with 00000002 and leave 00000001 over, which would change the log.
  Compared first_twice = compare(make_dat("a.dat", k_listinfo, twice), make_dat("b.dat", k_listinfo, once));
  EXPECT_EQ(first_twice.log,
            "g: a.bin has different CRCs (00000001 - 00000002)\n"
            "g: a.bin [00000002] missing in b.dat\n"
            "Total of 2 differences found.\n\n");
  // With the sides exchanged the CRCs trade places in the line, and the left-over ROM is missing
  // in a.dat.
  Compared second_twice = compare(make_dat("a.dat", k_listinfo, once), make_dat("b.dat", k_listinfo, twice));
  EXPECT_EQ(second_twice.log,
            "g: a.bin has different CRCs (00000002 - 00000001)\n"
            "g: a.bin [00000002] missing in a.dat\n"
            "Total of 2 differences found.\n\n");
}

TEST(CompareNames, DuplicateGameNamesPairInOrder) {
  // Were the later g paired instead, ROM 1 would be missing on the first side and ROM 2 on the
  // second, and with the missing game that would make 3 differences in place of 1.
  Compared result =
      compare(make_dat("a.dat", 0x1, {{.name = "g", .roms = {{.name = "1"}}}, {.name = "g", .roms = {{.name = "2"}}}}),
              make_dat("b.dat", 0x1, {{.name = "g", .roms = {{.name = "1"}}}}));
  // the first "g" of the file meets the only "g" of the second datfile
  EXPECT_EQ(result.log, "g: **game** missing in b.dat\nTotal of 1 differences found.\n\n");
}

TEST(CompareNames, GamesWithManyRomsAreComparedWhole) {
  GameSpec first_game{.name = "big"};
  GameSpec second_game{.name = "big"};
  // The ROMs go in from rom1599 down to rom1000, so the comparison has to order them itself.
  // Adding 1000 gives each name four digits, which makes text order equal number order. The size
  // that differs lies deep in the list, at rom1555, and rom9999 sorts after all the others, so a
  // walk that stopped early would lose a line.
  for (int k = 599; k >= 0; --k) {
    std::string name = "rom" + std::to_string(1000 + k);
    first_game.roms.push_back({.name = name, .size = "16"});
    second_game.roms.push_back({.name = name, .size = k == 555 ? "32" : "16"});
  }
  second_game.roms.push_back({.name = "rom9999", .size = "1"});
  Compared result = compare(make_dat("a.dat", 0x5, {first_game}), make_dat("b.dat", 0x5, {second_game}));
  // rom9999 has no bracketed CRC because flags 0x5 lack the CRC bit.
  EXPECT_EQ(result.log,
            "big: rom1555 has different sizes (16 - 32)\n"
            "big: rom9999 missing in a.dat\n"
            "Total of 2 differences found.\n\n");
}

TEST(CompareNames, SizesCompareOnlyWhenBothAreGiven) {
  struct Case {
    const char* label;
    const char* first_size;
    const char* second_size;
    std::string log;
  };
  // An empty size counts as not given and makes no line. 16 against 016 makes one, though the
  // numbers are equal.
  const Case cases[] = {
      {"equal", "16", "16", "No differences found.\n\n"},
      {"different", "16", "8", "g: r has different sizes (16 - 8)\nTotal of 1 differences found.\n\n"},
      {"first empty", "", "8", "No differences found.\n\n"},
      {"second empty", "16", "", "No differences found.\n\n"},
      {"texts compared, not numbers", "16", "016",
       "g: r has different sizes (16 - 016)\nTotal of 1 differences found.\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // no size flag on either side: the sizes are still compared
    Compared result = compare(make_dat("a.dat", 0x1, {{.name = "g", .roms = {{.name = "r", .size = c.first_size}}}}),
                              make_dat("b.dat", 0x1, {{.name = "g", .roms = {{.name = "r", .size = c.second_size}}}}));
    EXPECT_EQ(result.log, c.log);
  }
}

// Shares its seven low bits with k_listinfo, so sizes, CRCs, parents, romof values and merge names
// behave alike under both; 0x400 stands in the place of 0x200.
constexpr uint32_t k_xml = 0x47f;  // hashes, status and disks

TEST(CompareNames, HashAndStatusLinesFollowTheCrcLine) {
  const std::string sha_a = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
  const std::string sha_b = "e87e059c5be45753f7e9f33dff851f16d6751181";
  const std::string md5_a = "d41d8cd98f00b204e9800998ecf8427e";
  const std::string md5_b = "0123456789abcdef0123456789abcdef";
  DatFile first = make_dat(
      "a.dat", k_xml,
      {{.name = "g",
        .roms = {{.name = "m.bin", .size = "4", .crc = "00000001", .md5 = md5_a, .sha1 = sha_a, .status = "baddump"},
                 {.name = "case.bin", .size = "4", .crc = "0000abcd", .md5 = "D41D8CD98F00B204E9800998ECF8427E",
                  .sha1 = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
                 {.name = "half.bin", .size = "4", .crc = "00000002", .sha1 = sha_a},
                 {.name = "good.bin", .size = "4", .crc = "00000003"},
                 {.name = "exact.bin", .size = "4", .crc = "00000004", .status = "nodump"},
                 {.name = "only.bin", .size = "4", .crc = "00000005", .sha1 = sha_a}}}});
  DatFile second = make_dat(
      "b.dat", k_xml,
      {{.name = "g",
        .roms = {{.name = "exact.bin", .size = "4", .crc = "00000004", .status = "NODUMP"},
                 {.name = "good.bin", .size = "4", .crc = "00000003", .status = "baddump"},
                 {.name = "half.bin", .size = "4", .crc = "00000002", .md5 = md5_b},
                 {.name = "case.bin", .size = "4", .crc = "0000abcd", .md5 = md5_a, .sha1 = sha_a},
                 {.name = "m.bin", .size = "8", .crc = "00000009", .md5 = md5_b, .sha1 = sha_b}}}});
  // Status texts, unlike hashes, are compared with their letter case, so exact.bin gets a line. An
  // empty status reads as good, which makes good.bin differ from baddump. m.bin shows the order
  // within one ROM: size, CRC, SHA1, MD5, status. Its five lines and one each for exact.bin,
  // good.bin and only.bin make 8. The missing only.bin is shown with its CRC even though it has a
  // SHA1.
  Compared result = compare(first, second);
  // case.bin: hex case is no difference; half.bin: each hash on one side only
  EXPECT_EQ(result.log,
            "g: exact.bin has different status (nodump - NODUMP)\n"
            "g: good.bin has different status (good - baddump)\n"
            "g: m.bin has different sizes (4 - 8)\n"
            "g: m.bin has different CRCs (00000001 - 00000009)\n"
            "g: m.bin has different SHA1s (" + sha_a + " - " + sha_b + ")\n"
            "g: m.bin has different MD5s (" + md5_a + " - " + md5_b + ")\n"
            "g: m.bin has different status (baddump - good)\n"
            "g: only.bin [00000005] missing in b.dat\n"
            "Total of 8 differences found.\n\n");
  EXPECT_EQ(result.differences, 8);
  EXPECT_EQ(result.out, "");
}

TEST(CompareNames, HashesAreComparedOnlyWhenBothFormatsHaveThem) {
  const std::vector<GameSpec> first_games = {
      {.name = "g", .roms = {{.name = "r", .size = "1", .crc = "00000001", .sha1 = "aa", .status = "nodump"}}}};
  // The MD5 stands on this side alone and gives no line even under two formats with hashes. The
  // status left out here reads as good against nodump.
  const std::vector<GameSpec> second_games = {
      {.name = "g", .roms = {{.name = "r", .size = "1", .crc = "00000001", .md5 = "cc", .sha1 = "bb"}}}};
  const std::string lines = "g: r has different SHA1s (aa - bb)\ng: r has different status (nodump - good)\n";
  struct Case {
    const char* label;
    uint32_t first_flags;
    uint32_t second_flags;
    std::string log;
  };
  // One format without hashes silences SHA1 and status together, and no warning takes their place
  // in the log.
  const Case cases[] = {
      {"both", k_xml, k_xml, lines + "Total of 2 differences found.\n\n"},
      {"the first only", k_xml, k_listinfo, "No differences found.\n\n"},
      {"the second only", k_listinfo, k_xml, "No differences found.\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // both built with their details, then read as the flags say
    DatFile first = make_dat("a.dat", k_xml, first_games);
    DatFile second = make_dat("b.dat", k_xml, second_games);
    // format points at what format_with returns, so that object must outlive the comparison.
    first.format = &testing::format_with("Test", c.first_flags);
    second.format = &testing::format_with("Test", c.second_flags);
    EXPECT_EQ(compare(first, second).log, c.log);
  }
}

}  // namespace
}  // namespace quern
