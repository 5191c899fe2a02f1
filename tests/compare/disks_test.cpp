// Disks of formats with hashes, on datfiles built in code: paired by name
// within each pair of matching games, after the ROMs, in both modes.
#include <gtest/gtest.h>

#include "compare_fixtures.h"

namespace quern {
namespace {

using testing::compare;
using testing::Compared;
using testing::DiskSpec;
using testing::GameSpec;
using testing::make_dat;

// Pins how disks enter a comparison. The first test reads the whole log for one pair of datfiles,
// the second runs the same games under different format flags and in both modes, and the last
// calls hashes_differ on bare texts, the rule that explains which disk pairs stay silent in the
// first. Data runs from GameSpec lists through make_dat into compare, and the checks look at the
// log, its total and the console text.
constexpr uint32_t k_xml = 0x47f;

TEST(CompareDisks, PairedByNameInNameOrderAfterTheRoms) {
  DatFile first = make_dat("a.dat", k_xml,
                           {{.name = "g",
                             .roms = {{.name = "r", .size = "1", .crc = "00000001"}},
                             .disks = {{.name = "b", .sha1 = "1111"},
                                       {.name = "a", .sha1 = "0001"},
                                       {.name = "c", .sha1 = "ABCDEF"},
                                       {.name = "a", .sha1 = "0002"},
                                       {.name = "e", .sha1 = "5555", .md5 = "01", .status = "nodump", .merge = "x"},
                                       {.name = "f", .sha1 = "6666"}}},
                            {.name = "solo", .disks = {{.name = "s"}}}});
  DatFile second = make_dat("b.dat", k_xml,
                            {{.name = "g",
                              .roms = {{.name = "q", .size = "1", .crc = "00000002"}},
                              .disks = {{.name = "f"},
                                        {.name = "e", .sha1 = "5555", .md5 = "02", .merge = "y"},
                                        {.name = "d"},
                                        {.name = "c", .sha1 = "abcdef"},
                                        {.name = "b", .sha1 = "2222"},
                                        {.name = "a", .sha1 = "0002"}}}});
  // Sorted by name, with equal names kept in list order, the first side reads a 0001, a 0002, b,
  // c, e, f and the second a 0002, b, c, d, e, f. So 0001 meets 0002 and gives a SHA1 line, and
  // the left-over a is missing although its hash exists over there. The game solo gets one line
  // and its disk s none, which brings the total to 7.
  Compared result = compare(first, second);
  // the two disks named a meet the other side's one in reading order; c
  // differs in case only; e in MD5, status and merge, which are not
  // compared; f has no SHA1 on one side
  EXPECT_EQ(result.log,
            "g: q [00000002] missing in a.dat\n"
            "g: r [00000001] missing in b.dat\n"
            "g: disk a has different SHA1s (0001 - 0002)\n"
            "g: disk a missing in b.dat\n"
            "g: disk b has different SHA1s (1111 - 2222)\n"
            "g: disk d missing in a.dat\n"
            "solo: **game** missing in b.dat\n"
            "Total of 7 differences found.\n\n");
  EXPECT_EQ(result.differences, 7);
  EXPECT_EQ(result.out, "");
}

TEST(CompareDisks, WalkedWhenBothFormatsHaveThemInEitherMode) {
  const std::vector<GameSpec> first_games = {
      {.name = "g",
       .roms = {{.name = "r", .size = "1", .crc = "00000001", .sha1 = "aa"}},
       .disks = {{.name = "hd", .sha1 = "01"}, {.name = "cd"}}}};
  const std::vector<GameSpec> second_games = {
      {.name = "g",
       .roms = {{.name = "r", .size = "1", .crc = "00000001", .sha1 = "bb"}},
       .disks = {{.name = "hd", .sha1 = "02"}}}};
  // The lists have hd before cd; the log has them in name order.
  const std::string disk_lines = "g: disk cd missing in b.dat\ng: disk hd has different SHA1s (01 - 02)\n";
  struct Case {
    const char* label;
    uint32_t first_flags;
    uint32_t second_flags;
    std::string log;
  };
  const Case cases[] = {
      {"name mode", k_xml, k_xml,
       "g: r has different SHA1s (aa - bb)\n" + disk_lines + "Total of 3 differences found.\n\n"},
      // no ROM pairs there: a ROM is found through any of its names
      {"alternative-name mode", k_xml | FORMAT_NAME_SETS, k_xml, disk_lines + "Total of 2 differences found.\n\n"},
      {"the first only", k_xml, 0x27f, "No differences found.\n\n"},
      {"the second only", 0x27f, k_xml, "No differences found.\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DatFile first = make_dat("a.dat", c.first_flags, first_games);
    DatFile second = make_dat("b.dat", k_xml, second_games);
    // Just the format is exchanged here; the disks the datfile was built with stay, so a silent
    // log comes from the flags and not from absent data. format is a pointer, so what format_with
    // returns has to live until compare is done.
    second.format = &testing::format_with("Test", c.second_flags);
    EXPECT_EQ(compare(first, second).log, c.log);
  }
}

TEST(CompareDisks, HashesDifferOnlyWhenBothAreGivenBeyondAsciiCase) {
  struct Case {
    const char* a;
    const char* b;
    bool differ;
  };
  // An empty text means no hash is given and differs from nothing. Given texts must agree in
  // length too: ab against abc differs, and so does a trailing blank.
  const Case cases[] = {
      {"", "", false},          {"", "ab", false},      {"ab", "", false},           {"ab", "ab", false},
      {"aBcD", "AbCd", false},  {"ab", "ac", true},     {"ab", "abc", true},         {"0a", "0A ", true},
      {"\xc3\x89", "\xc3\xa9", true},  // only ASCII letters fold
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(hashes_differ(c.a, c.b), c.differ);
  }
}

}  // namespace
}  // namespace quern
