// The comparison in alternative-name mode, on datfiles built in code: ROMs
// matched through every name they are known by, and the size rule.
#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "compare_fixtures.h"
#include "dat/text.h"

namespace quern {
namespace {

using testing::compare;
using testing::Compared;
using testing::GameSpec;
using testing::make_dat;
using testing::RomSpec;

// Pairs of small datfiles, at least one of them with name sets, go through the comparison, and the
// tests check its log in full. Tables of cases pin single rules: when two ROMs match, when their
// sizes count as different and in which order the lines come. compare_every_pair then states the
// same rules as plain nested loops, and a randomised test holds the comparison's log against it.
// The format flags steer the outcome, as they decide whether a side has alternative names and
// whether its missing lines show a CRC.
constexpr uint32_t k_rat = 0x101;    // name sets, no sizes
constexpr uint32_t k_shark = 0x105;  // name sets and sizes
// Has no name sets, so beside k_rat or k_shark it is the plain side with one name per ROM. Its
// missing lines do carry a CRC.
constexpr uint32_t k_listinfo = 0x27f;

// Describes one game on each side. On a side without name sets the names of a ROM are ignored, and
// its own name and size count.
struct Case {
  const char* label;
  uint32_t first_flags;
  std::vector<RomSpec> first_roms;
  uint32_t second_flags;
  std::vector<RomSpec> second_roms;
  std::string log;
};

// Both games are called g, so the comparison gets as far as their ROMs instead of reporting a
// missing game. Differences go to the log alone, hence the empty console.
void check(const Case& c) {
  SCOPED_TRACE(c.label);
  Compared result = compare(make_dat("a.dat", c.first_flags, {{.name = "g", .roms = c.first_roms}}),
                            make_dat("b.dat", c.second_flags, {{.name = "g", .roms = c.second_roms}}));
  EXPECT_EQ(result.log, c.log);
  EXPECT_EQ(result.out, "");
}

// Sizes are left empty and numbering starts at 0, so a count of 10 ends with n9, the name the
// tenth name case looks for.
std::vector<std::pair<std::string, std::string>> numbered_names(int count) {
  std::vector<std::pair<std::string, std::string>> names;
  // appended rather than "n" + to_string, which g++ 12 wrongly warns may overlap
  for (int k = 0; k < count; ++k) names.emplace_back(std::string("n").append(std::to_string(k)), "");
  return names;
}

// One common name anywhere in the two sets is enough: a, b against c, b meet at b, so neither ROM
// is missing. A match isn't used up, so a single x answers both a and b. Names after an empty one
// aren't seen, which leaves b unmatched in the set a, empty, b. A missing ROM is reported under
// its main name.
TEST(CompareAlternativeNames, RomsMatchThroughAnyOfTheirNames) {
  const Case cases[] = {
      {"second name, set on the first side",
       k_rat,
       {{.name = "main.bin", .names = {{"main.bin", ""}, {"alt.bin", ""}}}},
       0x1,
       {{.name = "alt.bin"}},
       "No differences found.\n\n"},
      {"set on the second side only",
       0x1,
       {{.name = "alt.bin"}},
       k_rat,
       {{.name = "main.bin", .names = {{"main.bin", ""}, {"alt.bin", ""}}}},
       "No differences found.\n\n"},
      {"names on both sides",
       k_rat,
       {{.name = "a", .names = {{"a", ""}, {"b", ""}}}},
       k_rat,
       {{.name = "c", .names = {{"c", ""}, {"b", ""}}}},
       "No differences found.\n\n"},
      {"tenth name",
       k_rat,
       {{.name = "n0", .names = numbered_names(10)}},
       0x1,
       {{.name = "n9"}},
       "No differences found.\n\n"},
      {"no name in common, CRC only from a format that has them",
       k_rat,
       {{.name = "x", .crc = "0000000a", .names = {{"x", ""}, {"y", ""}}}},
       0x9,
       {{.name = "z", .crc = "0000000f"}},
       "g: x missing in b.dat\ng: z [0000000f] missing in a.dat\nTotal of 2 differences found.\n\n"},
      {"an empty name ends the set",
       k_rat,
       {{.name = "a", .names = {{"a", ""}, {"", ""}, {"b", ""}}}},
       0x1,
       {{.name = "b"}},
       "g: a missing in b.dat\ng: b missing in a.dat\nTotal of 2 differences found.\n\n"},
      {"missing lines in list order, the second game's last",
       k_rat,
       {{.name = "q"}, {.name = "p"}, {.name = "m"}},
       0x1,
       {{.name = "s"}, {.name = "m"}, {.name = "r"}},
       "g: q missing in b.dat\ng: p missing in b.dat\ng: s missing in a.dat\ng: r missing in a.dat\n"
       "Total of 4 differences found.\n\n"},
      {"one ROM of the second game answers two of the first",
       k_rat,
       {{.name = "a", .names = {{"a", ""}, {"x", ""}}}, {.name = "b", .names = {{"b", ""}, {"x", ""}}}},
       0x1,
       {{.name = "x"}},
       "No differences found.\n\n"},
  };
  for (const Case& c : cases) check(c);
}

// Sizes differ only if every pair of equal names has two sizes that disagree; one equal pair or
// one empty size rules a difference out. The log shows the last pair met. With n1/1, n2/2 against
// the ROMs n2/5 and n1/6, the second game's ROMs lead, so 2 - 5 comes first and 1 - 6 is shown.
// Against one ROM with n2/7, n1/8 the first ROM's names lead, so 1 - 8 comes first and 2 - 7 is
// shown.
TEST(CompareAlternativeNames, SizesDifferOnlyWhenEveryEqualNameDisagrees) {
  const Case cases[] = {
      {"one pair, sizes differ",
       k_rat,
       {{.name = "a", .size = "1", .names = {{"a", "1"}}}},
       k_rat,
       {{.name = "a", .size = "2", .names = {{"a", "2"}}}},
       "g: a has different sizes (1 - 2)\nTotal of 1 differences found.\n\n"},
      {"one pair, sizes equal",
       k_rat,
       {{.name = "a", .size = "1", .names = {{"a", "1"}}}},
       k_rat,
       {{.name = "a", .size = "1", .names = {{"a", "1"}}}},
       "No differences found.\n\n"},
      {"one pair, one size empty",
       k_rat,
       {{.name = "a", .size = "1", .names = {{"a", "1"}}}},
       k_rat,
       {{.name = "a", .names = {{"a", ""}}}},
       "No differences found.\n\n"},
      {"two pairs, one of them equal",
       k_rat,
       {{.name = "a", .size = "1", .names = {{"a", "1"}, {"b", "2"}}}},
       k_rat,
       {{.name = "a", .size = "5", .names = {{"a", "5"}}}, {.name = "b", .size = "2", .names = {{"b", "2"}}}},
       "No differences found.\n\n"},
      {"two pairs, one with an empty size",
       k_rat,
       {{.name = "a", .size = "1", .names = {{"a", "1"}, {"b", "2"}}}},
       k_rat,
       {{.name = "a", .size = "5", .names = {{"a", "5"}}}, {.name = "b", .names = {{"b", ""}}}},
       "No differences found.\n\n"},
      {"last pair wins, the second game's ROMs outermost",
       k_rat,
       {{.name = "n1", .size = "1", .names = {{"n1", "1"}, {"n2", "2"}}}},
       k_rat,
       {{.name = "n2", .size = "5", .names = {{"n2", "5"}}}, {.name = "n1", .size = "6", .names = {{"n1", "6"}}}},
       "g: n1 has different sizes (1 - 6)\nTotal of 1 differences found.\n\n"},
      {"last pair wins, the second ROM's names innermost",
       k_rat,
       {{.name = "n1", .size = "1", .names = {{"n1", "1"}, {"n2", "2"}}}},
       k_rat,
       {{.name = "n2", .size = "7", .names = {{"n2", "7"}, {"n1", "8"}}}},
       "g: n1 has different sizes (2 - 7)\nTotal of 1 differences found.\n\n"},
      {"a plain side gives its own size",
       k_rat,
       {{.name = "a", .size = "1", .names = {{"a", "1"}}}},
       0x1,
       {{.name = "a", .size = "2"}},
       "g: a has different sizes (1 - 2)\nTotal of 1 differences found.\n\n"},
  };
  for (const Case& c : cases) check(c);
}

TEST(CompareAlternativeNames, OnlyNamesAndSizesAreCompared) {
  // The games disagree in cloneof and romof, and a.bin in CRC and merge, but none of that reaches
  // the expected logs because its name and size agree. c.bin and d.bin have no partner and are
  // missing in each case.
  const std::vector<GameSpec> first_games = {
      {.name = "g",
       .cloneof = "p",
       .romof = "r1",
       .roms = {{.name = "a.bin", .size = "4", .crc = "00000001", .merge = "m1"},
                {.name = "c.bin", .size = "4", .crc = "0000000c", .merge = "c0"}}},
  };
  const std::vector<GameSpec> second_games = {
      {.name = "g",
       .cloneof = "q",
       .romof = "r2",
       .roms = {{.name = "a.bin", .size = "4", .crc = "00000002", .merge = "m2"},
                {.name = "d.bin", .size = "4", .crc = "0000000d"}}},
  };
  struct Flags {
    const char* label;
    uint32_t first;
    uint32_t second;
    std::string log;
  };
  // Only the bracketed CRC varies between the logs. It depends on the format of the side that has
  // the ROM: 0x165 and 0x1 have no CRCs, so c.bin comes out bare in the last two cases.
  const Flags cases[] = {
      {"every field on both sides", 0x17f, k_listinfo,
       "g: c.bin [0000000c] missing in b.dat\ng: d.bin [0000000d] missing in a.dat\nTotal of 2 differences found.\n\n"},
      {"romof and merges on the first only", 0x165, k_listinfo,
       "g: c.bin missing in b.dat\ng: d.bin [0000000d] missing in a.dat\nTotal of 2 differences found.\n\n"},
      {"romof and merges on the second only", 0x1, 0x17f,
       "g: c.bin missing in b.dat\ng: d.bin [0000000d] missing in a.dat\nTotal of 2 differences found.\n\n"},
  };
  for (const Flags& c : cases) {
    SCOPED_TRACE(c.label);
    Compared result = compare(make_dat("a.dat", c.first, first_games), make_dat("b.dat", c.second, second_games));
    EXPECT_EQ(result.log, c.log);
    EXPECT_EQ(result.out, "");
  }
}

TEST(CompareAlternativeNames, SizeWarningsCountEachPairOfEqualNames) {
  const std::vector<GameSpec> first_games = {
      {.name = "g",
       .roms = {{.name = "a", .names = {{"a", ""}, {"b", ""}}},
                {.name = "c", .size = "4", .names = {{"c", "4"}}},
                {.name = "e", .names = {{"e", ""}}}}},
  };
  const std::vector<GameSpec> second_games = {
      {.name = "g",
       .roms = {{.name = "a", .names = {{"a", ""}, {"b", ""}}},
                {.name = "c", .names = {{"c", ""}}},
                {.name = "f", .names = {{"f", ""}}}}},
  };
  // a and b pair twice; c once with only the second unsized; the unmatched
  // e and f are not counted
  Compared both = compare(make_dat("a.dat", k_shark, first_games), make_dat("b.dat", k_shark, second_games));
  EXPECT_EQ(both.log,
            "g: e missing in b.dat\n"
            "g: f missing in a.dat\n"
            "\nWarning: 2 ROMs in a.dat don't specify their size.\n"
            "Warning: 3 ROMs in b.dat don't specify their size.\n\n"
            "Total of 2 differences found.\n\n");
  // The console gets the warnings as well, but neither the blank line before them nor the missing
  // lines and the total.
  EXPECT_EQ(both.out,
            "Warning: 2 ROMs in a.dat don't specify their size.\n"
            "Warning: 3 ROMs in b.dat don't specify their size.\n\n");

  // With k_rat on one side the formats don't both have sizes, so the same ROMs cause no warning.
  Compared one = compare(make_dat("a.dat", k_shark, first_games), make_dat("b.dat", k_rat, second_games));
  EXPECT_EQ(one.log, "g: e missing in b.dat\ng: f missing in a.dat\nTotal of 2 differences found.\n\n");
  EXPECT_EQ(one.out, "");
}

TEST(CompareAlternativeNames, GamesAreWalkedAsInNameMode) {
  // The games are given out of order and sorted by make_dat, so the walk meets a, b and c. Game c
  // has a ROM, but a missing game gets a single line and its ROMs none. The CRC that only one side
  // of b has isn't a difference.
  Compared result = compare(make_dat("a.dat", k_rat, {{.name = "b", .roms = {{.name = "1"}}}, {.name = "a"}}),
                            make_dat("b.dat", k_listinfo,
                                     {{.name = "c", .roms = {{.name = "9", .crc = "00000009"}}},
                                      {.name = "b", .roms = {{.name = "1", .crc = "00000001"}}}}));
  EXPECT_EQ(result.log,
            "a: **game** missing in b.dat\n"
            "c: **game** missing in a.dat\n"
            "Total of 2 differences found.\n\n");
}

TEST(CompareAlternativeNames, GamesWithManyRomsAreComparedWhole) {
  GameSpec first_game{.name = "big"};
  GameSpec second_game{.name = "big"};
  for (int k = 0; k < 700; ++k) {
    std::string name = "rom" + std::to_string(k);
    first_game.roms.push_back({.name = name, .size = "16", .names = {{name, "16"}, {"alt" + name, "16"}}});
    // Even ROMs are found through their first name and odd ones through their second. For k = 650
    // the partner is rom650 with size 32 against 16; altrom650 has no partner that could cancel
    // the difference, so exactly one is expected.
    second_game.roms.push_back({.name = (k % 2 == 0 ? "" : "alt") + name, .size = k == 650 ? "32" : "16"});
  }
  Compared result = compare(make_dat("a.dat", k_rat, {first_game}), make_dat("b.dat", 0x1, {second_game}));
  EXPECT_EQ(result.log, "big: rom650 has different sizes (16 - 32)\nTotal of 1 differences found.\n\n");
}

// The comparison of one pair of games as the rule states it: every ROM of
// the first game against every ROM of the second, every name against every
// name, in list order. The comparison itself must reach the same log
// without visiting every pair.
std::string compare_every_pair(const DatFile& first, const DatFile& second) {
  struct Name {
    std::string name;
    std::string size;
  };
  // A plain ROM gives its own name, or nothing if that is empty, and a set is read up to its first
  // empty name. Both kinds end up in one form, so the loops below needn't tell them apart.
  auto names_of_rom = [](const DatFile& dat, RecordIndex rom) {
    std::vector<Name> names;
    if ((dat.format->flags & FORMAT_NAME_SETS) == 0) {
      if (!dat.roms[rom].name.empty()) names.push_back({std::string(dat.roms[rom].name.view()), std::string(dat.roms[rom].size.view())});
      return names;
    }
    for (const RomName& n : names_of(dat, dat.name_sets[rom])) {
      if (n.name.empty()) break;
      names.push_back({std::string(n.name.view()), std::string(n.size.view())});
    }
    return names;
  };
  // Only the first game is walked, and the lines built below spell out g, a.dat and b.dat. The
  // function therefore fits only datfiles with those paths and a single game g.
  auto roms_of = [](const DatFile& dat) {
    std::vector<RecordIndex> roms;
    for (RecordIndex i = dat.games[0].roms; i != k_none; i = dat.roms[i].next) roms.push_back(i);
    return roms;
  };
  auto missing = [](const DatFile& own, const DatFile& other, const RomRecord& rom) {
    if ((own.format->flags & FORMAT_CRCS) != 0) return cat("g: ", rom.name, " [", rom.crc, "] missing in ", other.path, "\n");
    return cat("g: ", rom.name, " missing in ", other.path, "\n");
  };
  // Governs the sizeless counts alone. Size differences are reported even when a format has no
  // sizes, as the k_rat cases above expect.
  const bool sizes = (first.format->flags & second.format->flags & FORMAT_SIZES) != 0;
  const std::vector<RecordIndex> xs = roms_of(first);
  const std::vector<RecordIndex> ys = roms_of(second);
  std::string log;
  int64_t differences = 0;
  int64_t first_sizeless = 0;
  int64_t second_sizeless = 0;
  for (RecordIndex x : xs) {
    bool found = false;
    // Cleared by a pair of equal names that agrees or has an empty size, and read only once a pair
    // was found. If it is still true then, every such pair disagreed and the text in pair has been
    // set.
    bool sizes_differ = true;
    std::string pair;
    // The nesting is part of the rule: each disagreeing pair overwrites the text, so the loop
    // order decides which sizes are shown. There is no early exit, because the sizeless counts
    // need every pair.
    for (RecordIndex y : ys) {
      for (const Name& a : names_of_rom(first, x)) {
        for (const Name& b : names_of_rom(second, y)) {
          if (a.name != b.name) continue;
          found = true;
          if (!a.size.empty() && !b.size.empty()) {
            if (a.size == b.size) {
              sizes_differ = false;
            } else {
              pair = a.size + " - " + b.size;
            }
          } else {
            sizes_differ = false;
          }
          // The ROM's own size decides here, not the size beside the matched name. A ROM with an
          // empty size whose set lists a with size 1 still adds one for each equal pair.
          if (sizes && first.roms[x].size.empty()) ++first_sizeless;
          if (sizes && second.roms[y].size.empty()) ++second_sizeless;
        }
      }
    }
    if (!found) {
      log += missing(first, second, first.roms[x]);
      ++differences;
    } else if (sizes_differ) {
      log += cat("g: ", first.roms[x].name, " has different sizes (", pair, ")\n");
      ++differences;
    }
  }
  // A separate pass puts the second game's missing ROMs after all lines of the first.
  for (RecordIndex y : ys) {
    bool found = false;
    for (RecordIndex x : xs) {
      for (const Name& b : names_of_rom(second, y)) {
        for (const Name& a : names_of_rom(first, x)) found = found || a.name == b.name;
      }
    }
    if (!found) {
      log += missing(second, first, second.roms[y]);
      ++differences;
    }
  }
  if (first_sizeless != 0 || second_sizeless != 0) {
    log += "\n";
    if (first_sizeless != 0) log += cat("Warning: ", first_sizeless, " ROMs in a.dat don't specify their size.\n");
    if (second_sizeless != 0) log += cat("Warning: ", second_sizeless, " ROMs in b.dat don't specify their size.\n");
    log += "\n";
  }
  log += differences != 0 ? cat("Total of ", differences, " differences found.\n\n") : "No differences found.\n\n";
  return log;
}

TEST(CompareAlternativeNames, SameLogAsComparingEveryPairOfNames) {
  // few names and sizes, so that equal names, equal and empty sizes abound
  const char* names[] = {"a", "b", "c", "d", "e"};
  const char* sizes[] = {"", "1", "2", "3"};
  // Both formats have sizes in the first and fourth pair only, so warnings can appear there and
  // must stay away in the other three.
  const std::tuple<uint32_t, uint32_t> flag_pairs[] = {
      {k_shark, k_shark}, {k_shark, k_rat}, {k_rat, k_shark}, {k_shark, k_listinfo}, {k_listinfo, k_rat}};
  // The fixed seed gives the same datfiles on every run, so a failing round can be repeated.
  std::mt19937 random(5);
  for (int round = 0; round < 2000; ++round) {
    // Large games come every eighth round and the flags repeat every fifth. As 5 and 8 share no
    // factor, each flag pair meets large games within 40 rounds.
    const auto [first_flags, second_flags] = flag_pairs[round % std::size(flag_pairs)];
    auto game = [&](uint32_t flags) {
      GameSpec made{.name = "g"};
      // now and then groups of equal names too big to be scanned
      const size_t roms = round % 8 == 0 ? 20 + random() % 40 : random() % 7;
      for (size_t k = 0; k < roms; ++k) {
        RomSpec rom;
        const size_t count = (flags & FORMAT_NAME_SETS) != 0 ? 1 + random() % 3 : 1;
        for (size_t n = 0; n < count; ++n) rom.names.emplace_back(names[random() % 5], sizes[random() % 4]);
        rom.name = rom.names[0].first;
        // About one ROM in three loses its own size while its names keep theirs. Under name sets
        // this separates the size that is counted from the size that is compared.
        rom.size = random() % 3 == 0 ? "" : rom.names[0].second;
        rom.crc = "0000000" + std::to_string(k);
        made.roms.push_back(rom);
      }
      return made;
    };
    // The first datfile is finished before the second is begun, which fixes the order of the
    // random draws.
    DatFile first = make_dat("a.dat", first_flags, {game(first_flags)});
    DatFile second = make_dat("b.dat", second_flags, {game(second_flags)});
    SCOPED_TRACE(round);
    ASSERT_EQ(compare(first, second).log, compare_every_pair(first, second));
  }
}

// 50,000 equal names without sizes on both sides are 2.5 billion pairs of
// equal names, each counted once on each side.
TEST(CompareAlternativeNames, SizeWarningsCountPastTwoToThe31) {
  // The expected 2,500,000,000 lies above 2,147,483,647, the largest signed 32-bit value. The ROMs
  // list no names, so each set holds just a.bin with an empty size: every pair matches, and none
  // can differ in size.
  GameSpec game{.name = "g"};
  game.roms.assign(50000, RomSpec{.name = "a.bin"});
  Compared result = compare(make_dat("a.dat", k_shark, {game}), make_dat("b.dat", k_shark, {game}));
  const std::string warnings =
      "Warning: 2500000000 ROMs in a.dat don't specify their size.\n"
      "Warning: 2500000000 ROMs in b.dat don't specify their size.\n\n";
  EXPECT_EQ(result.log, "\n" + warnings + "No differences found.\n\n");
  EXPECT_EQ(result.out, warnings);
}

}  // namespace
}  // namespace quern
