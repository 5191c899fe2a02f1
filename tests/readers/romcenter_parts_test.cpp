// A RomCenter file read in parts gives exactly what one pass gives: the same
// games in the same order with the fields of their first lines, the same
// ROM lists, counters and messages, wherever the lines of a game lie.
#include "readers/romcenter_parts.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "formats/identify.h"
#include "resolve/parents.h"
#include "readers/listinfo_parts.h"
#include "test_support.h"

namespace quern {
namespace {

using testing::TempDir;

constexpr char k_sep = '\xac';

std::string in_parts(const std::string& path, unsigned count) {
  DatFile dat;
  Console out;
  identify_dat(dat, path, out);
  EXPECT_TRUE(can_load_in_parts(dat, {}));
  int result = load_romcenter_parts(dat, {}, out, count);
  if (result == 0) result = resolve_parents(dat, "", out);  // as the pipeline does after a load
  return testing::loaded_state(dat, result, out.text());
}

// prefix followed by n, built by appending (g++ 12 warns wrongly about "literal" + std::string)
std::string numbered(std::string_view prefix, int n) {
  std::string text(prefix);
  text += std::to_string(n);
  return text;
}

std::string game_line(const std::vector<std::string>& fields) {
  std::string line(1, k_sep);
  for (const std::string& field : fields) line += field + k_sep;
  return line;
}

// Game lines whose games are named from a small pool, so that a game's lines
// lie all over the file and in most parts; lines that differ from the
// game's first one in everything but the name; parents that are the game
// itself, empty, missing or another game; lines without a ROM; the neogeo
// game; both marks either way; lines cut short, empty fields, lines that are
// not game lines, CR LF ends and a last line without a line feed.
// With known_parents, every parent is a game of the first known_parents
// (which the caller makes sure are named first, without a parent) or none,
// so that the file loads without errors.
std::string random_game_lines(std::mt19937& random, int lines, int pool, int known_parents = 0) {
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto name = [&]() { return chance(3) ? std::string("neogeo") : chance(2) ? std::string() : numbered("g", pick(pool)); };
  std::string text;
  for (int i = 0; i < lines; ++i) {
    const std::string end = chance(10) ? "\r\n" : "\n";
    if (chance(4)) {
      text += (chance(50) ? "[RESOURCES]" : "") + end;
      continue;
    }
    const std::string game = name();
    std::string parent = chance(40) ? game : chance(20) ? std::string() : name();
    if (known_parents > 0) {
      if (parent != game && !parent.empty()) parent = numbered("g", pick(known_parents));
    } else if (chance(10)) {
      parent = numbered("p", pick(5));  // a parent no line names
    }
    const std::string crc = chance(15) ? "        " : std::to_string(10000000 + pick(9000000));
    std::vector<std::string> fields = {parent,
                                       numbered("Parent ", pick(3)),
                                       game,
                                       chance(10) ? std::string() : numbered("Game " + game + " line ", i),
                                       numbered("r", pick(6)) + ".bin",
                                       crc,
                                       chance(70) ? "N" : (chance(50) ? "O" : ""),
                                       chance(50) ? "N" : "O",
                                       chance(10) ? std::string() : std::to_string(pick(5) * 1024)};
    if (chance(8)) fields.resize(static_cast<size_t>(pick(9)));  // a line cut short
    std::string line = game_line(fields);
    if (chance(5)) line.pop_back();  // no separator after the last field
    text += line + end;
  }
  if (chance(50) && !text.empty()) text.pop_back();  // the last line without a line feed
  return text;
}

std::string random_romcenter(std::mt19937& random, int lines) {
  const int pool = 1 + static_cast<int>(random() % 40);
  return "[CREDITS]\nauthor=test\n[GAMES]\n" + random_game_lines(random, lines, pool);
}

TEST(RomCenterParts, RandomFilesLoadAsInOnePass) {
  std::mt19937 random(20261224);
  TempDir dir;
  for (int file = 0; file < 60; ++file) {
    const std::string path = dir.write("random.rc", random_romcenter(random, 5 + file * 9));
    const std::string expected = testing::loaded_in_one_pass(path);
    ASSERT_NE(expected.find("counts "), std::string::npos);
    for (unsigned count : {1u, 2u, 3u, 5u, 8u, 13u}) {
      ASSERT_EQ(in_parts(path, count), expected) << "file " << file << ", " << count << " parts";
    }
  }
}

TEST(RomCenterParts, GameInEveryPartKeepsItsFirstLineAndAllItsRoms) {
  // three games whose lines take turns; only the first line of each gives
  // its fields, and the first line of "c" carries no ROM
  std::string text = "[CREDITS]\n[GAMES]\n";
  for (int i = 0; i < 300; ++i) {
    const std::string game = std::string(1, static_cast<char>('a' + i % 3));
    const std::string parent = i == 0 ? "a" : "b";
    const std::string crc = i == 2 ? "        " : std::to_string(10000000 + i);
    text += game_line({parent, "P", game, numbered(game + " ", i), numbered("r", i), crc,
                       i == 1 ? "O" : "N", "O", "1"}) +
            "\n";
  }
  TempDir dir;
  const std::string path = dir.write("turns.rc", text);
  const std::string expected = testing::loaded_in_one_pass(path);
  ASSERT_NE(expected.find("game a|a 0||||0\n  rom r0||1|10000000\n  rom r3||1|10000003\n"), std::string::npos);
  ASSERT_NE(expected.find("game b|b 1||neogeo||3\n  rom r1||1|10000001\n"), std::string::npos);
  ASSERT_NE(expected.find("game c|c 2|b|b||1\n  rom r5||1|10000005\n"), std::string::npos);
  for (unsigned count : {2u, 4u, 7u, 16u}) {
    EXPECT_EQ(in_parts(path, count), expected) << count << " parts";
  }
}

TEST(RomCenterParts, ProgramGivesTheSameFilesOnOneThreadAndOnSeveral) {
  // big enough to be read in parts
  std::mt19937 random(7);
  std::string text = "[CREDITS]\n[GAMES]\n";
  constexpr int k_parents = 10;
  for (int i = 0; i < k_parents; ++i) {
    text += game_line({"", "", numbered("g", i), "Parent", "p.bin", "12345678", "N", "O", "1"}) + "\n";
  }
  while (text.size() < (size_t{9} << 20)) text += random_game_lines(random, 4000, 20000, k_parents) + "\n";
  TempDir dir;
  dir.write("big.rc", text);
  testing::RunResult run = testing::run_shell(
      "for t in 1 4; do QUERN_THREADS=$t \"$QUERN\" -f RC -o rc$t big.rc >out$t || exit 1; "
      "QUERN_THREADS=$t \"$QUERN\" -o li$t big.rc >>out$t || exit 1; "
      "QUERN_THREADS=$t \"$QUERN\" -g g1 -c -o one$t big.rc >>out$t || exit 1; done",
      dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(testing::read_file(dir.file("rc4")), testing::read_file(dir.file("rc1")));
  EXPECT_EQ(testing::read_file(dir.file("li4")), testing::read_file(dir.file("li1")));
  EXPECT_EQ(testing::read_file(dir.file("one4")), testing::read_file(dir.file("one1")));
  EXPECT_NE(testing::read_file(dir.file("li1")).find("game ("), std::string::npos);
  std::string messages = testing::read_file(dir.file("out4"));
  for (std::string_view name : {"rc", "li", "one"}) {
    const std::string four = std::string(name) + "4 in";
    const size_t at = messages.find(four);
    ASSERT_NE(at, std::string::npos) << messages;
    messages.replace(at, four.size(), std::string(name) + "1 in");
  }
  EXPECT_EQ(messages, testing::read_file(dir.file("out1")));
}

}  // namespace
}  // namespace quern
