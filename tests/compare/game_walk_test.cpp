// The walk shared out among threads: ranges of games compared apart and
// their log text joined in order must give the log of one walk, wherever
// the cuts fall (inside a run of games of one name, next to games only one
// side has) and whichever side is the longer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare_fixtures.h"
#include "dat/output_file.h"
#include "test_support.h"

namespace quern {
namespace {

using testing::GameSpec;
using testing::make_dat;
using testing::RomSpec;

constexpr uint32_t k_listinfo = FORMAT_SIZES | FORMAT_CRCS | FORMAT_PARENTS | FORMAT_ROMOF | FORMAT_MERGES;
constexpr uint32_t k_name_sets = FORMAT_SIZES | FORMAT_NAME_SETS;

std::string numbered(const char* prefix, int n) {
  std::string text = std::to_string(n);
  return prefix + std::string(5 - text.size(), '0') + text;
}

// games numbered from 0 below count, every skip-th one left out, with a
// run of games of one name in the middle; variant changes a few sizes and
// CRCs and the ROMs of the equal-name games
std::vector<GameSpec> generated_games(int count, int skip, int variant) {
  std::vector<GameSpec> games;
  for (int n = 0; n < count; ++n) {
    if (skip != 0 && n % skip == 0) continue;
    GameSpec game{.name = numbered("g", n)};
    if (n % 7 == 0 && n > 0) game.cloneof = numbered("g", n - 1);
    for (int r = 0; r < 1 + n % 4; ++r) {
      const bool changed = variant != 0 && (n + r) % 11 == 0;
      game.roms.push_back(RomSpec{.name = numbered("rom", r), .size = changed ? "2048" : "1024",
                                  .crc = changed ? "0000beef" : "1234abcd",
                                  .names = {{numbered("rom", r), "1024"}, {numbered("alt", n % 5), "4096"}}});
    }
    games.push_back(game);
    if (n == count / 2) {
      // longer than a range, so that a cut falls inside the run
      for (int k = 0; k < 300 + variant * 60; ++k) {
        games.push_back(GameSpec{.name = "same", .roms = {RomSpec{.name = numbered("s", k % (9 + variant)),
                                                                  .size = "16"}}});
      }
    }
  }
  return games;
}

struct Walked {
  int64_t differences = 0;
  std::string log;
  std::string out;
};

Walked walk_on_one_thread(const DatFile& first, const DatFile& second) {
  Walked walked;
  Console out;
  walked.differences = compare_loaded_dats(first, second, walked.log, out);
  walked.out = out.text();
  return walked;
}

Walked walk_on_threads(const DatFile& first, const DatFile& second, unsigned threads) {
  testing::TempDir dir;
  const std::string path = dir.file("compare.log");
  Walked walked;
  Console out;
  OutputFile log;
  EXPECT_TRUE(log.open(path, "w", {}, out));
  walked.differences = compare_loaded_dats(first, second, log, threads, out);
  EXPECT_TRUE(log.close());
  walked.log = testing::read_file(path);
  walked.out = out.text();
  return walked;
}

TEST(GameWalk, RangesOnSeveralThreadsGiveTheLogOfOneWalk) {
  struct Case {
    const char* what;
    uint32_t flags;
    int first_count;
    int second_count;
  };
  const Case cases[] = {
      {"names, first longer", k_listinfo, 3000, 2500},
      {"names, second longer", k_listinfo, 1200, 3000},
      {"names, first empty", k_listinfo, 0, 2000},
      {"names, second empty", k_listinfo, 2000, 0},
      {"alternative names", k_name_sets, 3000, 2800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DatFile first = make_dat("first.dat", c.flags, generated_games(c.first_count, 13, 0));
    const DatFile second = make_dat("second.dat", c.flags, generated_games(c.second_count, 17, 1));
    const Walked one = walk_on_one_thread(first, second);
    ASSERT_GT(one.log.size(), 1000u);  // enough differences to cross many cuts
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
      SCOPED_TRACE(threads);
      const Walked several = walk_on_threads(first, second, threads);
      EXPECT_EQ(several.differences, one.differences);
      EXPECT_EQ(several.out, one.out);
      EXPECT_EQ(several.log, one.log);
    }
  }
}

}  // namespace
}  // namespace quern
