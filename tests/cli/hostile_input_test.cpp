// Runs the built quern on inputs and outputs that are not what a datfile
// run expects: files that are no datfiles, files cut short, outputs that
// cannot be written. Each run must fail with its own message and status 1,
// or succeed as far as the input allows, and leave nothing behind that
// should not be there.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "test_support.h"

namespace quern {
namespace {

using namespace std::string_literals;
using testing::banner;
using testing::file_exists;
using testing::listing;
using testing::read_file;
using testing::run_quern;

// The line of 79 dashes that closes each summary block.
const std::string k_rule(79, '-');

// One complete game that is neither parent nor clone. Tests use it as the valid datfile beside a
// bad one, or put it in front of a damaged game to see that it survives.
const char* k_small =
    "game (\n\tname small\n\tdescription \"Small\"\n\trom ( name s.bin size 1 crc 1 )\n)\n\n";
// What k_small becomes when written as Listinfo: the same text, with the crc padded from 1 to
// 00000001.
const char* k_small_out =
    "game (\n\tname small\n\tdescription \"Small\"\n\trom ( name s.bin size 1 crc 00000001 )\n)\n\n";

// The summary block of a datfile without resources and samples.
std::string summary(const std::string& path, const std::string& type, int games, int parents, int clones,
                    int roms) {
  // The third count is derived, so callers pass only parents and clones: 2 games with 0 and 0 give
  // "2 other", and 1 game with 0 parents and 1 clone gives "0 other". The ROM count is passed
  // separately because it can include ROMs of a game that was cut off and not counted.
  return "Name:      " + path + "\nType:      " + type + "\n\nGames:     " + std::to_string(games) + " (" +
         std::to_string(parents) + " parents, " + std::to_string(clones) + " clones, " +
         std::to_string(games - parents - clones) + " other)\nResources: 0\nROMs:      " + std::to_string(roms) +
         " (0 for resources)\nSamples:   0\n" + k_rule + "\n";
}

std::string small_summary(const std::string& path) { return summary(path, "MAME Listinfo", 1, 0, 0, 1); }

// Bytes that no format recognises, the same on every run.
std::string random_bytes(size_t count) {
  // The standard fixes the sequence mt19937 gives for a seed, so the bytes are also the same with
  // another standard library. The distributions carry no such promise, which is a reason to take
  // the raw values below.
  std::mt19937 engine(20000330);
  std::string bytes(count, '\0');
  // Keeps the low eight bits of each 32-bit value, so all byte values can occur, NUL and line
  // feeds among them.
  for (char& c : bytes) c = static_cast<char>(engine() & 0xff);
  return bytes;
}

// Writes prefix, then count bytes of fill, without building them in memory at once.
void write_big_file(const std::string& path, const std::string& prefix, size_t count, char fill) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // A failed ASSERT returns from this helper only, and the calling test goes on. It also requires
  // the function to return void.
  ASSERT_NE(f, nullptr);
  std::fwrite(prefix.data(), 1, prefix.size(), f);
  // One block of 1 MiB is written again and again, so memory use stays the same whatever the
  // count.
  const std::string block(size_t{1} << 20, fill);
  for (size_t left = count; left > 0;) {
    // The last piece may be shorter than the block. For 100 MiB the loop runs 100 times with full
    // pieces; one byte more would add a round with a piece of 1.
    size_t piece = std::min(left, block.size());
    ASSERT_EQ(std::fwrite(block.data(), 1, piece, f), piece);
    left -= piece;
  }
  // Buffered bytes may reach the disk only here, so a full disk can show up as late as this call.
  ASSERT_EQ(std::fclose(f), 0);
}

TEST(HostileInput, FilesThatAreNoDatfilesFailInBothUsages) {
  testing::TempDir dir;
  dir.write("small.dat", k_small);
  dir.write("empty.dat", "");
  dir.write("nul.dat", std::string(4096, '\0'));
  dir.write("random.dat", random_bytes(1 << 16));
  // Identification looks at the first ten lines only, so the game line that would tell the format
  // comes too late. The empty lines mix several line endings.
  dir.write("lines.dat", "\n\n\n\r\n\r\r\n\n\n\n\n\n\ngame (\n");
  // The two block keywords belong to different formats and both lie within the first ten lines, so
  // neither format can be chosen.
  dir.write("both.dat", "machine (\n\tname a\n)\ngame (\n\tname b\n)\n");
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
  struct Case {
    const char* label;
    std::string path;
    std::string message;
    std::string reason;  // on standard error
  };
  // The common end of the reason on standard error, to be put after the path. It lists the format
  // names in the order the program prints them, so a new format changes this text.
  const std::string unknown =
      ": no known format recognises its first ten lines; formats: RomCenter Data, MAME Listinfo, MESS Listinfo, "
      "RAINE Gameinfo, Shark Listinfo, Callus Gamelist, Retrocade Romlist, System16 GCS, Just For Fun Text, "
      "Sparcade RAT File, JAS Romlist, Logiqx XML, MAME XML, ClrMamePro Listinfo\n";
  // Message goes to standard output and reason to standard error; they are kept apart because each
  // stream is compared in full. Files that cannot be opened give the system's own error text as
  // the reason, the others say what identification found.
  const Case cases[] = {
      {"empty file", "empty.dat", "Can't identify type for 'empty.dat'\n", "quern: empty.dat" + unknown},
      {"NUL bytes", "nul.dat", "Can't identify type for 'nul.dat'\n", "quern: nul.dat" + unknown},
      {"random bytes", "random.dat", "Can't identify type for 'random.dat'\n", "quern: random.dat" + unknown},
      {"telling line after ten empty ones", "lines.dat", "Can't identify type for 'lines.dat'\n",
       "quern: lines.dat" + unknown},
      {"two formats at once", "both.dat", "Can't identify type for 'both.dat'. Matches more than one type.\n",
       "quern: both.dat: its first ten lines match more than one format: MAME Listinfo, MESS Listinfo\n"},
      {"a path through a file", "small.dat/x", "Error opening small.dat/x\n", "quern: small.dat/x: Not a directory\n"},
      {"a missing file", "none.dat", "Error opening none.dat\n", "quern: none.dat: No such file or directory\n"},
      {"a device that reads as empty", "/dev/null", "Can't identify type for '/dev/null'\n",
       "quern: /dev/null" + unknown},
  };
  // Taken after all inputs are in place. Comparing with it after the three runs of a case shows
  // that neither out.dat nor log.txt was created, nor any other file.
  const std::vector<std::string> before = listing(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::RunResult convert = run_quern({"-o", "out.dat", c.path}, dir.path());
    EXPECT_EQ(convert.status, 1);
    EXPECT_EQ(convert.out, banner() + c.message);
    EXPECT_EQ(convert.err, c.reason);

    // identification of both comes first: nothing is loaded, whichever side fails
    testing::RunResult first = run_quern({"-o", "log.txt", c.path, "small.dat"}, dir.path());
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.out, banner() + c.message);
    EXPECT_EQ(first.err, c.reason);
    // small.dat is valid and comes first, yet its summary must not appear: the output is the same
    // as when the bad file leads.
    testing::RunResult second = run_quern({"-o", "log.txt", "small.dat", c.path}, dir.path());
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, banner() + c.message);
    EXPECT_EQ(second.err, c.reason);

    EXPECT_EQ(listing(dir.path()), before);
  }
}

TEST(HostileInput, NulBytesInsideValuesAreKept) {
  testing::TempDir dir;
  // The s suffix makes a std::string that knows its length; a plain literal would end at the first
  // NUL. The letters after each \0 must not be octal digits, or they would become part of the
  // escape.
  dir.write("nul.dat", "game (\n\tname a\0b\n\tdescription \"D\0E\"\n\trom ( name r\0m size 16 crc ab\0d )\n)\n"s);
  testing::RunResult run = run_quern({"-f", "listinfo", "-o", "out.dat", "nul.dat"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner() + summary("nul.dat", "MAME Listinfo", 1, 0, 0, 1) +
                         "Writing out.dat in MAME Listinfo format...\n\nAll done!\n");
  // The NUL counts as a character when the crc is padded: ab, NUL and d are four, so four zeros go
  // in front to make eight.
  EXPECT_EQ(read_file(dir.file("out.dat")),
            "game (\n\tname a\0b\n\tdescription \"D\0E\"\n\trom ( name r\0m size 16 crc 0000ab\0d )\n)\n\n"s);
}

TEST(HostileInput, UnreadableFileIsAnOpeningError) {
  // Root passes the permission check even with mode 0, so the file would open and the test would
  // fail for no fault of the program.
  if (geteuid() == 0) {
    GTEST_SKIP() << "running as root, which may read any file: no unreadable file can be made";
  }
  testing::TempDir dir;
  dir.write("small.dat", k_small);
  const std::string locked = dir.write("locked.dat", k_small);
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  testing::RunResult convert = run_quern({"-o", "out.dat", "locked.dat"}, dir.path());
  EXPECT_EQ(convert.status, 1);
  EXPECT_EQ(convert.out, banner() + "Error opening locked.dat\n");
  EXPECT_EQ(convert.err, "quern: locked.dat: Permission denied\n");
  // The locked file is second here, and still no summary of small.dat is printed before the error.
  testing::RunResult compare = run_quern({"-o", "log.txt", "small.dat", "locked.dat"}, dir.path());
  EXPECT_EQ(compare.status, 1);
  EXPECT_EQ(compare.out, banner() + "Error opening locked.dat\n");
  EXPECT_EQ(compare.err, "quern: locked.dat: Permission denied\n");
  // Only the two inputs remain, so neither out.dat nor log.txt was begun.
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"locked.dat", "small.dat"}));
}

TEST(HostileInput, HundredMegabyteLineWithoutLineFeed) {
  testing::TempDir dir;
  // 100 times 2 to the power 20, that is 104,857,600 bytes.
  constexpr size_t k_huge = size_t{100} << 20;
  dir.write("small.dat", k_small);
  // a whole game, then a second one cut off inside its endless name
  write_big_file(dir.file("huge.dat"), std::string(k_small) + "game (\n\tname ", k_huge, 'x');
  // The same endless line with nothing in front, so there is no keyword to tell a format by.
  write_big_file(dir.file("flat.dat"), "", k_huge, 'x');

  testing::RunResult convert = run_quern({"-f", "listinfo", "-o", "out.dat", "huge.dat"}, dir.path());
  EXPECT_EQ(convert.status, 0);
  // One game and one ROM: the second game never reaches its closing bracket and is dropped without
  // a message, and the run still succeeds.
  EXPECT_EQ(convert.out, banner() + small_summary("huge.dat") +
                             "Writing out.dat in MAME Listinfo format...\n\nAll done!\n");
  EXPECT_EQ(read_file(dir.file("out.dat")), k_small_out);

  // The dropped game must not count as a difference either, so huge.dat equals small.dat. The log
  // is written even when there is nothing to report.
  testing::RunResult compare = run_quern({"-o", "log.txt", "huge.dat", "small.dat"}, dir.path());
  EXPECT_EQ(compare.status, 0);
  EXPECT_EQ(compare.out, banner() + small_summary("huge.dat") + small_summary("small.dat") +
                             "Comparison complete. No differences found.\n");
  EXPECT_EQ(read_file(dir.file("log.txt")), "No differences found.\n\n");

  // Here the long line has to get through identification, which must end in the ordinary message
  // and not in a failure of memory.
  testing::RunResult flat = run_quern({"-o", "flat-out.dat", "flat.dat"}, dir.path());
  EXPECT_EQ(flat.status, 1);
  EXPECT_EQ(flat.out, banner() + "Can't identify type for 'flat.dat'\n");
  EXPECT_FALSE(file_exists(dir.file("flat-out.dat")));
}

TEST(HostileInput, EveryGameACloneOfAMissingParent) {
  testing::TempDir dir;
  dir.write("small.dat", k_small);
  // None of the three parents exists in the file. b2 and a2 begin like the names of real games, so
  // a parent has to match by its whole name.
  dir.write("orphans.dat",
            "game (\n\tname a\n\tcloneof gone\n\trom ( name a.bin size 1 crc 1 )\n)\n\n"
            "game (\n\tname b\n\tcloneof b2\n)\n\n"
            "game (\n\tname c\n\tcloneof a2\n)\n\n");
  // One line for each bad clone, in file order: the check goes on after the first error.
  const std::string errors =
      "Error: a specifies an invalid parent (gone)\n"
      "Error: b specifies an invalid parent (b2)\n"
      "Error: c specifies an invalid parent (a2)\n";
  const std::vector<std::string> before = listing(dir.path());

  // A conversion exits with 1 however many parents are invalid, here three; the comparisons below
  // exit with 3 for the same file.
  testing::RunResult convert = run_quern({"-o", "out.dat", "orphans.dat"}, dir.path());
  EXPECT_EQ(convert.status, 1);
  EXPECT_EQ(convert.out, banner() + errors);
  // a comparison exits with the number of invalid parents
  testing::RunResult first = run_quern({"-o", "log.txt", "orphans.dat", "small.dat"}, dir.path());
  EXPECT_EQ(first.status, 3);
  EXPECT_EQ(first.out, banner() + errors);
  // the first datfile is loaded and summarised before the second fails
  testing::RunResult second = run_quern({"-o", "log.txt", "small.dat", "orphans.dat"}, dir.path());
  EXPECT_EQ(second.status, 3);
  EXPECT_EQ(second.out, banner() + small_summary("small.dat") + errors);
  EXPECT_EQ(listing(dir.path()), before);

  // one clone picked out with -g has no parent to load: a warning, not an error
  testing::RunResult picked = run_quern({"-g", "a", "-o", "out.dat", "orphans.dat"}, dir.path());
  EXPECT_EQ(picked.status, 0);
  EXPECT_EQ(picked.out, banner() + "Warning: a specifies an unknown parent (gone)\n\n" +
                            summary("orphans.dat", "MAME Listinfo", 1, 0, 1, 1) +
                            "Writing out.dat in MAME Listinfo format...\n\nAll done!\n");
  EXPECT_EQ(read_file(dir.file("out.dat")),
            "game (\n\tname a\n\tdescription \"\"\n\tcloneof gone\n\trom ( name a.bin size 1 crc 00000001 )\n)\n\n");
}

TEST(HostileInput, DatfileEndingInsideABlock) {
  struct Case {
    const char* label;
    std::string input;
    int games;
    int roms;
    std::string output;
  };
  // A ROM is counted as soon as its statement has begun, a game only when its block is closed. So
  // the first case has 0 games but 1 ROM, and the second has 1 game and 2 ROMs although the last
  // ROM breaks off before its size. The output holds closed games only.
  const Case cases[] = {
      {"after a ROM line", "game (\n\tname a\n\trom ( name a.bin size 1 crc 1 )\n", 0, 1, ""},
      {"inside a ROM statement", std::string(k_small) + "game (\n\tname b\n\trom ( name b.bin size", 1, 2,
       k_small_out},
      {"inside a quoted description", std::string(k_small) + "game (\n\tname b\n\tdescription \"Unclosed", 1, 1,
       k_small_out},
      {"right after the opening line", std::string(k_small) + "game (", 1, 1, k_small_out},
      {"inside a keyword", std::string(k_small) + "game (\n\tna", 1, 1, k_small_out},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir dir;
    dir.write("cut.dat", c.input);
    testing::RunResult run = run_quern({"-f", "listinfo", "-o", "out.dat", "cut.dat"}, dir.path());
    EXPECT_EQ(run.status, 0);
    // No warnings block is expected, not even for the ROM cut off before its size: its game is not
    // written.
    EXPECT_EQ(run.out, banner() + summary("cut.dat", "MAME Listinfo", c.games, 0, 0, c.roms) +
                           "Writing out.dat in MAME Listinfo format...\n\nAll done!\n");
    EXPECT_EQ(read_file(dir.file("out.dat")), c.output);
  }

  // compared with the whole file, the game that was cut off is missing
  testing::TempDir dir;
  // The two files differ only in the closing bracket of game b. Both summaries show 2 ROMs, but
  // cut.dat has 1 game instead of 2, and the log reports the whole game as missing rather than its
  // ROM.
  dir.write("whole.dat", std::string(k_small) + "game (\n\tname b\n\trom ( name b.bin size 2 crc 2 )\n)\n");
  dir.write("cut.dat", std::string(k_small) + "game (\n\tname b\n\trom ( name b.bin size 2 crc 2 )\n");
  testing::RunResult run = run_quern({"-o", "log.txt", "whole.dat", "cut.dat"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner() + summary("whole.dat", "MAME Listinfo", 2, 0, 0, 2) +
                         summary("cut.dat", "MAME Listinfo", 1, 0, 0, 2) +
                         "Comparison complete. 1 differences reported in log.txt\n");
  EXPECT_EQ(read_file(dir.file("log.txt")), "b: **game** missing in cut.dat\nTotal of 1 differences found.\n\n");
}

TEST(HostileInput, RomCenterFileCutInsideAGameLine) {
  testing::TempDir dir;
  // the last line lacks its flag, merge and size fields: they read as empty,
  // and a flag field that is not "N" marks a Neo Geo game
  dir.write("cut.rc",
            "[CREDITS]\n[GAMES]\n\xacg\xacG\xacg\xacG\xacr.bin\xac" "0000abcd\xacN\xacO\xac" "16\xac\n"
            "\xach\xacH\xach\xacH\xacs.b");
  testing::RunResult run = run_quern({"-o", "out.dat", "cut.rc"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner() + summary("cut.rc", "RomCenter Data", 2, 0, 0, 2) +
                         "Writing out.dat in MAME Listinfo format...\n"
                         "\nWarnings:\n\n1) 1 ROMs don't specify their size.\n\nAll done!\n");
  // Game g has "N" in its flag field and gets no romof line; game h has an empty one and gets
  // "romof neogeo". The size and crc missing from h's ROM are left out of the output, and the
  // missing size is the one ROM in the warning.
  EXPECT_EQ(read_file(dir.file("out.dat")),
            "game (\n\tname g\n\tdescription \"G\"\n\trom ( name r.bin size 16 crc 0000abcd )\n)\n\n"
            "game (\n\tname h\n\tdescription \"H\"\n\tromof neogeo\n\trom ( name s.b )\n)\n\n");
}

TEST(HostileInput, ConversionOutputsThatCannotBeWritten) {
  testing::TempDir dir;
  dir.write("small.dat", k_small);
  // The hard link and the symbolic link below give the input two more names. Comparing path texts
  // would miss both, so the program has to recognise the file itself.
  ASSERT_EQ(link(dir.file("small.dat").c_str(), dir.file("twin.dat").c_str()), 0);
  ASSERT_EQ(symlink("small.dat", dir.file("alias.dat").c_str()), 0);
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string message;
  };
  // The expected text tells the stages apart. A full device opens, so the "Writing" or "Appending"
  // line comes before the error; a missing directory or a folder fails on opening; an output that
  // is the input is refused with neither line. Without -f this Listinfo input is written as
  // RomCenter.
  const Case cases[] = {
      {"Listinfo to a full device", {"-f", "listinfo", "-o", "/dev/full"},
       "Writing /dev/full in MAME Listinfo format...\nError writing /dev/full\n"},
      {"RomCenter to a full device", {"-o", "/dev/full"},
       "Writing /dev/full in RomCenter format...\nError writing /dev/full\n"},
      {"appending to a full device", {"-a", "/dev/full"},
       "Appending to /dev/full in RomCenter format...\nError writing /dev/full\n"},
      {"a missing directory", {"-o", "no/such/out.dat"}, "Error opening no/such/out.dat\n"},
      {"a directory", {"-o", "folder"}, "Error opening folder\n"},
      {"the input itself", {"-o", "small.dat"}, "Error: small.dat is also an input datfile\n"},
      {"the input, appended to", {"-f", "listinfo", "-a", "small.dat"}, "Error: small.dat is also an input datfile\n"},
      {"the input by another path", {"-o", "./folder/../small.dat"},
       "Error: ./folder/../small.dat is also an input datfile\n"},
      {"a hard link to the input", {"-o", "twin.dat"}, "Error: twin.dat is also an input datfile\n"},
      {"a symbolic link to the input", {"-o", "alias.dat"}, "Error: alias.dat is also an input datfile\n"},
  };
  const std::vector<std::string> before = listing(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> args = c.args;
    // The datfile goes last, after the options of the case, so the table needs to list only what
    // differs.
    args.push_back("small.dat");
    testing::RunResult run = run_quern(args, dir.path());
    EXPECT_EQ(run.status, 1);
    // The summary is there in every case: the datfile is loaded before the output is looked at.
    EXPECT_EQ(run.out, banner() + small_summary("small.dat") + c.message);
    EXPECT_EQ(read_file(dir.file("small.dat")), k_small);
    // The input is checked by its bytes, the directory by its names, and the folder on its own,
    // since it was itself given as an output and must stay empty.
    EXPECT_EQ(listing(dir.path()), before);
    EXPECT_TRUE(listing(dir.file("folder")).empty());
  }
}

TEST(HostileInput, ComparisonLogsThatCannotBeWritten) {
  testing::TempDir dir;
  dir.write("first.dat", k_small);
  dir.write("second.dat", k_small);
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
  struct Case {
    const char* label;
    std::vector<std::string> log;
    std::string message;
  };
  // Unlike a conversion, a comparison prints no "Writing" line, so a full device gives the error
  // alone. Both datfiles are tried as the log, one with -o and one with -a, because each has to be
  // protected.
  const Case cases[] = {
      {"a full device", {"-o", "/dev/full"}, "Error writing /dev/full\n"},
      {"appending to a full device", {"-a", "/dev/full"}, "Error writing /dev/full\n"},
      {"a missing directory", {"-o", "no/such/log.txt"}, "Error opening no/such/log.txt\n"},
      {"a directory", {"-o", "folder"}, "Error opening folder\n"},
      {"the current directory", {"-a", "."}, "Error opening .\n"},
      {"the first datfile", {"-o", "first.dat"}, "Error: first.dat is also an input datfile\n"},
      {"the second datfile", {"-a", "second.dat"}, "Error: second.dat is also an input datfile\n"},
  };
  const std::vector<std::string> before = listing(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> args = c.log;
    // The order matters for the result: the summaries are expected as first.dat, then second.dat.
    args.push_back("first.dat");
    args.push_back("second.dat");
    testing::RunResult run = run_quern(args, dir.path());
    EXPECT_EQ(run.status, 1);
    // Both datfiles are loaded and summarised before the log fails. "Comparison complete" must not
    // appear, even though the two files are equal and the comparison itself would find nothing.
    EXPECT_EQ(run.out, banner() + small_summary("first.dat") + small_summary("second.dat") + c.message);
    EXPECT_EQ(read_file(dir.file("first.dat")), k_small);
    EXPECT_EQ(read_file(dir.file("second.dat")), k_small);
    EXPECT_EQ(listing(dir.path()), before);
    EXPECT_TRUE(listing(dir.file("folder")).empty());
  }
}

}  // namespace
}  // namespace quern
