// A file of Listinfo blocks read in parts gives exactly what one pass gives: the same
// records in the same order, the same counters and messages, whatever
// lines the cuts fall between.
#include "readers/listinfo_parts.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

#include "dat/text.h"
#include "formats/identify.h"
#include "resolve/parents.h"
#include "readers/readers.h"
#include "test_support.h"

namespace quern {
namespace {

using testing::TempDir;

std::string in_parts(const std::string& path, unsigned count, StatementLine read_line = listinfo_statements) {
  DatFile dat;
  Console out;
  identify_dat(dat, path, out);
  EXPECT_TRUE(can_load_in_parts(dat, {}));
  int result = load_parts(dat, {}, out, read_line, count);
  if (result == 0) result = resolve_parents(dat, "", out);  // as the pipeline does after a load
  return testing::loaded_state(dat, result, out.text());
}

// Entries of every shape the interpreter knows, and the shapes that make a
// cut matter: entries that set no name or no description and inherit the
// ones before, a clone link to the inherited name, ROM lines before the
// name, blank and tab-indented lines, CR LF endings, ")" lines in odd places.
std::string random_listinfo(std::mt19937& random, int entries, int samples_each = 0) {
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  std::string text = chance(50) ? "clrmamepro (\n\tname test\n)\n\n" : "";
  int named = 0;
  for (int i = 0; i < entries; ++i) {
    const std::string end = chance(10) ? "\r\n" : "\n";
    const std::string name = "g" + std::to_string(i % 37);
    text += chance(15) ? "resource (" + end : "game (" + end;
    if (chance(10)) text += "\trom ( name early" + std::to_string(i) + " size 1 crc 1 )" + end;
    if (!chance(15)) {
      text += "\tname " + name + end;
      ++named;
    }
    if (!chance(20)) text += "\tdescription \"Game " + std::to_string(i) + "\"" + end;
    if (chance(30)) text += "\tcloneof " + (chance(30) ? name : "g" + std::to_string(random() % 37)) + end;
    if (chance(20)) text += "\tromof " + std::string(chance(50) ? "neogeo" : "g1") + end;
    if (chance(10)) text += "\tsampleof s" + std::to_string(i % 5) + end;
    const int roms = static_cast<int>(random() % 5);
    for (int r = 0; r < roms; ++r) {
      text += "\trom ( name r" + std::to_string(r) + " merge m size 00" + std::to_string(r * 1024) + " crc " +
              std::to_string(1000 + r) + " )" + end;
    }
    if (chance(10)) text += "\tsample hit.wav" + end;
    for (int s = 0; s < samples_each; ++s) text += "\tsample s" + std::to_string(s) + ".wav" + end;
    if (chance(5)) text += end;
    text += chance(10) ? "  \t)" + end : ")" + end;
    if (chance(3)) text += ")" + end;  // a stray close commits nothing new
  }
  if (chance(50) && !text.empty()) text.pop_back();  // the last line without a line feed
  return text;
}

TEST(ListinfoParts, RandomFilesLoadAsInOnePass) {
  std::mt19937 random(20261224);
  TempDir dir;
  for (int file = 0; file < 60; ++file) {
    const std::string path = dir.write("random.dat", random_listinfo(random, 5 + file * 7));
    const std::string expected = testing::loaded_in_one_pass(path);
    for (unsigned count : {1u, 2u, 3u, 5u, 8u, 13u, 40u}) {
      ASSERT_EQ(in_parts(path, count), expected) << "file " << file << ", " << count << " parts";
    }
  }
}

// ClrMamePro Listinfo: the shapes above with year, manufacturer, hashes,
// status flags and disks, header blocks at the start and now and then
// further on, whose close may be a cut.
std::string random_clrmamepro(std::mt19937& random, int entries) {
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  std::string text = "clrmamepro (\n\tname \"List\"\n\tversion 1\n\tforcemerging split\n)\n\n";
  for (int i = 0; i < entries; ++i) {
    if (chance(2)) text += "clrmamepro (\n\tname \"Later " + std::to_string(i) + "\"\n)\n";
    text += chance(10) ? "resource (\n" : (chance(10) ? "machine (\n" : "game (\n");
    if (!chance(15)) text += "\tname g" + std::to_string(i % 41) + "\n";
    if (!chance(20)) text += "\tdescription \"Game " + std::to_string(i) + "\"\n";
    if (chance(60)) text += "\tyear " + std::to_string(1980 + i % 20) + "\n";
    if (chance(60)) text += "\tmanufacturer \"Maker " + std::to_string(i % 7) + "\"\n";
    if (chance(30)) text += "\tcloneof g" + std::to_string(random() % 41) + "\n";
    const int roms = static_cast<int>(random() % 5);
    for (int r = 0; r < roms; ++r) {
      text += "\trom ( name r" + std::to_string(r) + " size " + std::to_string(r * 512) + " crc " +
              std::to_string(1000 + r);
      if (chance(70)) text += " md5 " + std::to_string(random());
      if (chance(70)) text += " sha1 " + std::to_string(random());
      if (chance(15)) text += chance(50) ? " flags nodump" : " flags baddump";
      text += " )\n";
    }
    const int disks = chance(20) ? static_cast<int>(random() % 3) : 0;
    for (int d = 0; d < disks; ++d) {
      text += "\tdisk ( name d" + std::to_string(d) + " sha1 " + std::to_string(random()) + " )\n";
    }
    text += chance(10) ? "\t)\n" : ")\n";
  }
  return text;
}

// Everything a ClrMamePro load leaves: the records and the details.
std::string clrmamepro_state(const DatFile& dat, int result, const std::string& messages) {
  std::string state = testing::loaded_state(dat, result, messages) + testing::dump_details(dat);
  for (const HeaderField& field : dat.header_settings) append_text(state, "setting ", field.name, "=", field.text, "\n");
  append_text(state, "disks ", dat.disk_count, " details ", dat.rom_details.size(), "\n");
  return state;
}

TEST(ListinfoParts, RandomClrMameProFilesLoadAsInOnePass) {
  std::mt19937 random(230101);
  TempDir dir;
  for (int file = 0; file < 40; ++file) {
    const std::string path = dir.write("clrmamepro.dat", random_clrmamepro(random, 5 + file * 11));
    testing::Loaded one = testing::load_file(path);
    ASSERT_EQ(one.dat.format->description, "ClrMamePro Listinfo");
    const std::string expected = clrmamepro_state(one.dat, one.result, one.messages);
    ASSERT_NE(expected.find("  disk d0|"), std::string::npos);
    for (unsigned count : {2u, 3u, 5u, 8u, 17u}) {
      DatFile dat;
      Console out;
      identify_dat(dat, path, out);
      ASSERT_TRUE(can_load_in_parts(dat, {}));
      int result = load_parts(dat, {}, out, listinfo_statements, count);
      if (result == 0) result = resolve_parents(dat, "", out);  // as the pipeline does after a load
      ASSERT_EQ(clrmamepro_state(dat, result, out.text()), expected) << "file " << file << ", " << count << " parts";
    }
  }
}

TEST(ListinfoParts, WhatClassicListinfoDoesNotKeepIsCountedOverEveryPart) {
  std::mt19937 random(2301);
  std::string text;
  for (int i = 0; i < 400; ++i) {
    text += "game (\n\tname g" + std::to_string(i) + "\n\trom ( name r size 1 crc 1" +
            (random() % 3 == 0 ? " sha1 " + std::to_string(random()) : std::string()) + " )\n" +
            (random() % 5 == 0 ? "\tdisk ( name d )\n" : "") + ")\n";
  }
  TempDir dir;
  const std::string path = dir.write("classic.dat", text);
  const std::string expected = testing::loaded_in_one_pass(path);
  ASSERT_NE(expected.find("ROMs with SHA1 or MD5 hashes"), std::string::npos) << expected;
  for (unsigned count : {2u, 5u, 11u}) {
    EXPECT_EQ(in_parts(path, count), expected) << count << " parts";
  }
}

// Shark Listinfo: alternative names and sizes in one ROM statement, values
// at fixed positions, the close of a block as the last thing of a ROM line.
std::string random_shark(std::mt19937& random, int entries) {
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  std::string text = "emulator ( \"Shark\" )\n\n";
  for (int i = 0; i < entries; ++i) {
    text += "game (\n";
    if (!chance(15)) text += "\tname g" + std::to_string(i % 23) + "\n";
    if (!chance(20)) text += "\tdescription \"Game " + std::to_string(i) + "\"\n";
    const int roms = static_cast<int>(random() % 4);
    for (int r = 0; r < roms; ++r) {
      text += "\trom ( NAME R" + std::to_string(r) + " SIZE " + std::to_string(r) + " name alt" +
              std::to_string(random() % 3) + (chance(50) ? " size 7" : "") + " crc " + std::to_string(r) + " )";
      text += chance(5) ? " )\n" : "\n";
    }
    text += chance(10) ? "\t)\n\n" : ")\n\n";
  }
  return text;
}

TEST(ListinfoParts, RandomSharkFilesLoadAsInOnePass) {
  std::mt19937 random(1224);
  TempDir dir;
  for (int file = 0; file < 30; ++file) {
    const std::string path = dir.write("shark.dat", random_shark(random, 5 + file * 9));
    const std::string expected = testing::loaded_in_one_pass(path);
    ASSERT_NE(expected.find("      alt "), std::string::npos);
    for (unsigned count : {2u, 3u, 7u, 16u}) {
      ASSERT_EQ(in_parts(path, count, shark_statements), expected) << "file " << file << ", " << count << " parts";
    }
  }
}

// Every occurrence of from in text made to.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Parts big enough for their records to lie in mapped blocks whose pages
// are moved into the datfile's, next to parts too small for that; ROM
// names too long to be kept in place, so each record owns a block.
TEST(ListinfoParts, BigRandomFilesLoadAsInOnePass) {
  std::mt19937 random(241224);
  TempDir dir;
  for (int file = 0; file < 3; ++file) {
    std::string text;
    while (text.size() < (size_t{1} << 20) + (size_t{300} << 10) * file) {
      text += random_listinfo(random, 1000, file) + "\n";
    }
    const std::string path = dir.write("big.dat", replaced(text, "( name r", "( name rom_with_a_long_name_r"));
    const std::string expected = testing::loaded_in_one_pass(path);
    for (unsigned count : {3u, 4u, 7u, 13u}) {
      ASSERT_EQ(in_parts(path, count), expected) << "file " << file << ", " << count << " parts";
    }
  }
}

TEST(ListinfoParts, BigRandomSharkFilesLoadAsInOnePass) {
  std::mt19937 random(2412);
  TempDir dir;
  std::string text;
  while (text.size() < (size_t{5} << 19)) text += random_shark(random, 1000);
  const std::string path = dir.write("shark.dat", replaced(text, " name alt", " name alternative_long_name_alt"));
  const std::string expected = testing::loaded_in_one_pass(path);
  ASSERT_NE(expected.find("      alt alternative_long_name_alt"), std::string::npos);
  for (unsigned count : {3u, 5u}) {
    ASSERT_EQ(in_parts(path, count, shark_statements), expected) << count << " parts";
  }
}

TEST(ListinfoParts, InheritedNameAndDescriptionCrossTheCuts) {
  // every entry after the first inherits both; the cuts fall between them
  std::string text = "game (\n\tname first\n\tdescription \"First\"\n)\n";
  for (int i = 0; i < 400; ++i) {
    text += "game (\n\tcloneof " + std::string(i % 2 == 0 ? "first" : "other") + "\n\trom ( name a size 1 crc 2 )\n)\n";
  }
  TempDir dir;
  const std::string path = dir.write("inherit.dat", text);
  const std::string expected = testing::loaded_in_one_pass(path);
  ASSERT_NE(expected.find("game first|First||"), std::string::npos);
  for (unsigned count : {2u, 4u, 8u, 16u}) {
    EXPECT_EQ(in_parts(path, count), expected) << count << " parts";
  }
}

TEST(ListinfoParts, OneEntryWithoutCutsLeavesLaterPartsEmpty) {
  std::string text = "game (\n\tname big\n";
  for (int i = 0; i < 2000; ++i) text += "\trom ( name r" + std::to_string(i) + " size 1 crc 1 )\n";
  text += ")\n";
  TempDir dir;
  const std::string path = dir.write("big.dat", text);
  EXPECT_EQ(in_parts(path, 8), testing::loaded_in_one_pass(path));
}

TEST(ListinfoParts, ProgramGivesTheSameFilesOnOneThreadAndOnSeveral) {
  // big enough to be read in parts
  std::mt19937 random(7);
  std::string text;
  while (text.size() < (size_t{9} << 20)) text += random_listinfo(random, 2000) + "\n";
  TempDir dir;
  dir.write("big.dat", text);
  testing::RunResult run = testing::run_shell(
      "sed 's/crc 1001 /crc 2002 /; s/name r3 /name x3 /' big.dat > other.dat; "
      "for t in 1 8; do QUERN_THREADS=$t \"$QUERN\" -f RC -o rc$t big.dat >out$t || exit 1; "
      "QUERN_THREADS=$t \"$QUERN\" -o li$t big.dat >>out$t || exit 1; "
      "QUERN_THREADS=$t \"$QUERN\" -o log$t big.dat other.dat >>out$t || exit 1; done",
      dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(testing::read_file(dir.file("rc8")), testing::read_file(dir.file("rc1")));
  EXPECT_EQ(testing::read_file(dir.file("li8")), testing::read_file(dir.file("li1")));
  // a comparison's two loads share the threads, four each
  EXPECT_EQ(testing::read_file(dir.file("log8")), testing::read_file(dir.file("log1")));
  EXPECT_NE(testing::read_file(dir.file("log1")).find("2002"), std::string::npos);
  std::string messages = testing::read_file(dir.file("out8"));
  const std::pair<std::string, std::string> names[] = {{"rc8 in", "rc1 in"}, {"li8 in", "li1 in"}, {"in log8\n", "in log1\n"}};
  for (const auto& [four, one] : names) {
    const size_t at = messages.find(four);
    ASSERT_NE(at, std::string::npos) << messages;
    messages.replace(at, four.size(), one);
  }
  EXPECT_EQ(messages, testing::read_file(dir.file("out1")));
}

TEST(ListinfoParts, NotForFiltersPackedFilesOrPipes) {
  TempDir dir;
  const std::string path = dir.write("a.dat", "game (\n\tname a\n)\n");
  DatFile dat;
  Console out;
  identify_dat(dat, path, out);
  EXPECT_TRUE(can_load_in_parts(dat, {}));
  LoadOptions filtered;
  filtered.game_filter = "a";
  EXPECT_FALSE(can_load_in_parts(dat, filtered));

  testing::RunResult packed = testing::run_shell("gzip -c a.dat > a.dat.gz", dir.path());
  ASSERT_EQ(packed.status, 0);
  DatFile gzipped;
  identify_dat(gzipped, dir.file("a.dat.gz"), out);
  EXPECT_FALSE(can_load_in_parts(gzipped, {}));
}

}  // namespace
}  // namespace quern
