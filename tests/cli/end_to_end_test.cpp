// Runs the built quern in a temporary directory and checks what a user sees:
// standard output, exit status and the bytes written.
#include <gtest/gtest.h>

#include "test_support.h"

namespace quern {
namespace {

using testing::banner;
using testing::file_exists;
using testing::read_file;
using testing::run_quern;
using testing::summary;

// Compared with the whole of standard output, right after banner(), so every character counts:
// line breaks, spacing and wording. A change to the program's usage text needs the same change
// here.
const std::string k_usage =
    "Usage 1: quern [-g<game> [-c]] [-o|a<outfile> [-f<format>]] [-s] <datfile>\n\n"
    "Converts datfile to a different format (the output format can be specified by\n"
    "using -f). To specify the output filename use the -o option (or -a for append).\n"
    "Individual games can be converted using the -g option (using -c will also\n"
    "convert it's clones). If required, the -s option can be used to sort the games.\n\n"
    "Usage 2: quern [-g<game> [-c]] [-o|a<logfile>] <datfile1> <datfile2>\n\n"
    "Compares two datfiles and reports any differences. To specify the name for the\n"
    "logfile use the -o option (or -a for append). Individual games can be compared\n"
    "using the -g option (using -c will also also compare it's clones).\n\n";

// Three games that cover each kind in the summary: zed stands alone, alpha is a parent and alphaj
// its clone, which gives "3 (1 parents, 1 clones, 1 other)". zed comes first so that a sorted
// output differs from the input order. alpha's ROM has size 0 and alphaj's has none; both count as
// unspecified, hence the "2 ROMs" warning in the tests below.
const char* k_games =
    "game (\n\tname zed\n\tdescription \"Zed\"\n\trom ( name z.bin size 16 crc 0000abcd )\n)\n\n"
    "game (\n\tname alpha\n\tdescription \"Alpha\"\n\trom ( name a.bin size 0 crc 1 )\n)\n\n"
    "game (\n\tname alphaj\n\tdescription \"Alpha (Japan)\"\n\tcloneof alpha\n\tromof alpha\n"
    "\trom ( name a.bin merge a.bin crc 1 )\n)\n\n";

TEST(EndToEnd, UsageErrorsPrintTheUsageAndTouchNothing) {
  testing::TempDir dir;
  dir.write("x.dat", k_games);
  // Too few datfiles, too many datfiles, -o together with -a, and -o given twice. The last two
  // have a valid datfile, so only the doubled output can be the reason for refusing them.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"a.dat", "b.dat", "c.dat"},
      {"-o", "a.dat", "-a", "b.dat", "x.dat"},
      {"-o", "a.dat", "-o", "b.dat", "x.dat"},
  };
  for (const std::vector<std::string>& args : bad) {
    SCOPED_TRACE(::testing::PrintToString(args));
    testing::RunResult run = run_quern(args, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner() + k_usage);
    // a.dat and b.dat are the names given to -o and -a above, and quern.dat is the name used when
    // no output is given. None may appear, whichever option was read first.
    EXPECT_FALSE(file_exists(dir.file("a.dat")));
    EXPECT_FALSE(file_exists(dir.file("b.dat")));
    EXPECT_FALSE(file_exists(dir.file("quern.dat")));
  }
  // An unknown letter gets the same usage text and status, and also a line on standard error that
  // names the letter.
  testing::RunResult unknown = run_quern({"-q", "x.dat"}, dir.path());
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, banner() + k_usage);
  EXPECT_EQ(unknown.err, "quern: invalid option -- 'q'\n");
}

TEST(EndToEnd, ListinfoToListinfo) {
  testing::TempDir dir;
  dir.write("x.dat", k_games);
  testing::RunResult run = run_quern({"-f", "listinfo", "-o", "out.dat", "x.dat"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner() + summary("x.dat", "MAME Listinfo", "3 (1 parents, 1 clones, 1 other)", 3) +
                         "Writing out.dat in MAME Listinfo format...\n"
                         "\nWarnings:\n\n1) 2 ROMs don't specify their size.\n"
                         "\nAll done!\n");
  // The output is normalised rather than copied: "size 0" is dropped like a missing size, and "crc
  // 1" is padded to eight digits as 00000001. Order stays as in the input, zed first, because -s
  // is not given.
  EXPECT_EQ(read_file(dir.file("out.dat")),
            "game (\n\tname zed\n\tdescription \"Zed\"\n\trom ( name z.bin size 16 crc 0000abcd )\n)\n\n"
            "game (\n\tname alpha\n\tdescription \"Alpha\"\n\trom ( name a.bin crc 00000001 )\n)\n\n"
            "game (\n\tname alphaj\n\tdescription \"Alpha (Japan)\"\n\tcloneof alpha\n\tromof alpha\n"
            "\trom ( name a.bin merge a.bin crc 00000001 )\n)\n\n");
  EXPECT_EQ(run.err, "");
}

TEST(EndToEnd, SortedGameWithClonesToTheDefaultName) {
  testing::TempDir dir;
  dir.write("x.dat", k_games);
  // The run names no output, so it must replace this file; any of the old text left in it would
  // fail the comparison below.
  dir.write("quern.dat", "old content that must go\n");
  // -g picks alpha and -c adds its clone alphaj, so zed drops out and the counts become one
  // parent, one clone and no other. No -f is given, and the run still writes Listinfo.
  testing::RunResult run = run_quern({"-galpha", "-c", "-s", "x.dat"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner() + summary("x.dat", "MAME Listinfo", "2 (1 parents, 1 clones, 0 other)", 2) +
                         "Writing quern.dat in MAME Listinfo format...\n"
                         "\nWarnings:\n\n1) 2 ROMs don't specify their size.\n"
                         "\nAll done!\n");
  EXPECT_EQ(read_file(dir.file("quern.dat")),
            "game (\n\tname alpha\n\tdescription \"Alpha\"\n\trom ( name a.bin crc 00000001 )\n)\n\n"
            "game (\n\tname alphaj\n\tdescription \"Alpha (Japan)\"\n\tcloneof alpha\n\tromof alpha\n"
            "\trom ( name a.bin merge a.bin crc 00000001 )\n)\n\n");

  // The pair above is already in order in the input, so it cannot show that -s works. This run
  // sorts all three games, where zed has to move from first to last. It also passes the format
  // joined to its option, as -flistinfo.
  testing::RunResult sorted = run_quern({"-s", "-flistinfo", "-o", "s.dat", "x.dat"}, dir.path());
  EXPECT_EQ(sorted.status, 0);
  std::string text = read_file(dir.file("s.dat"));
  // The line feed belongs to the search text: without it "name alpha" would also match the start
  // of "name alphaj".
  EXPECT_LT(text.find("name alpha\n"), text.find("name alphaj\n"));
  EXPECT_LT(text.find("name alphaj\n"), text.find("name zed\n"));
}

TEST(EndToEnd, AppendAndMessOutput) {
  testing::TempDir dir;
  // The machine keyword is what makes this MESS Listinfo; written back as MAME Listinfo, the same
  // block opens with game.
  dir.write("m.dat", "machine (\n\tname coco\n\tdescription \"CoCo\"\n\trom ( name c.rom size 8 crc 1 )\n)\n");
  dir.write("out.dat", "before\n");
  // The format name is in capitals here and in small letters in other tests, so its case must not
  // matter.
  testing::RunResult run = run_quern({"-a", "out.dat", "-f", "LISTINFO", "m.dat"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner() + summary("m.dat", "MESS Listinfo", "1 (0 parents, 0 clones, 1 other)", 1) +
                         "Appending to out.dat in MAME Listinfo format...\n\nAll done!\n");
  // The old line stays and the new game follows it directly, with no separator added. The ROM has
  // a size, so no warnings block is expected either.
  EXPECT_EQ(read_file(dir.file("out.dat")),
            "before\ngame (\n\tname coco\n\tdescription \"CoCo\"\n\trom ( name c.rom size 8 crc 00000001 )\n)\n\n");
}

// A name that matches nothing is no failure: the status is 0, all counts are zero, and the output
// is still created, with no bytes in it.
TEST(EndToEnd, GameNotInTheDatfileGivesAnEmptyOutput) {
  testing::TempDir dir;
  dir.write("x.dat", k_games);
  testing::RunResult run = run_quern({"-g", "nosuch", "-o", "out.dat", "x.dat"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner() + summary("x.dat", "MAME Listinfo", "0 (0 parents, 0 clones, 0 other)", 0) +
                         "Writing out.dat in MAME Listinfo format...\n\nAll done!\n");
  EXPECT_TRUE(file_exists(dir.file("out.dat")));
  EXPECT_EQ(read_file(dir.file("out.dat")), "");
}

TEST(EndToEnd, FailuresWriteNothingAndExitOne) {
  testing::TempDir dir;
  dir.write("x.dat", k_games);
  dir.write("orphan.dat", "game (\n\tname a\n\tcloneof gone\n)\n");
  // No format recognises this text, while the "Game:" line of the next file is enough to be taken
  // for a Retrocade Romlist, a format that can be read but not converted.
  dir.write("text.txt", "just some text\n");
  dir.write("retro.txt", "Game: Something\n");
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string out;
  };
  // The cases fail at different stages, and the expected text shows how far each run got. Only the
  // last one loads its datfile, so only there does a summary come before the error. For "." the
  // message names the output file, not the folder given as input.
  const Case cases[] = {
      {"missing datfile", {"-o", "out.dat", "none.dat"}, "Error opening none.dat\n"},
      {"a folder of ROMs that would hold the output", {"-o", "out.dat", "."}, "Error opening out.dat\n"},
      {"unknown type", {"-o", "out.dat", "text.txt"}, "Can't identify type for 'text.txt'\n"},
      {"read-only format", {"-o", "out.dat", "retro.txt"},
       "Retrocade Romlist does not contain sufficient information for conversion.\n"},
      {"invalid parent", {"-o", "out.dat", "orphan.dat"}, "Error: a specifies an invalid parent (gone)\n"},
      {"output directory missing", {"-f", "listinfo", "-o", "no/out.dat", "x.dat"},
       summary("x.dat", "MAME Listinfo", "3 (1 parents, 1 clones, 1 other)", 3) + "Error opening no/out.dat\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::RunResult run = run_quern(c.args, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner() + c.out);
    // The directory is shared by all cases, so an out.dat left by one would also fail those after
    // it.
    EXPECT_FALSE(file_exists(dir.file("out.dat")));
  }
}

TEST(EndToEnd, ReadOnlyFormatsAreRefused) {
  struct Case {
    const char* fixture;
    const char* description;
  };
  // Each fixture is paired with the type name the program prints for it. A format that becomes
  // convertible has to leave this table.
  const Case cases[] = {
      {"shark_games.dat", "Shark Listinfo"},          {"callus_games.txt", "Callus Gamelist"},
      {"retrocade_games.txt", "Retrocade Romlist"},   {"system16_games.txt", "System16 GCS"},
      {"jff_games.txt", "Just For Fun Text"},         {"sparcade_rat_games.txt", "Sparcade RAT File"},
      {"jas_games.txt", "JAS Romlist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    // A new directory for each format, so that a file left by one cannot be blamed on the next.
    testing::TempDir dir;
    // Every fixture is stored under the same name, so the type can only come from the content.
    dir.write("list.txt", read_file(testing::data_path(c.fixture)));
    // The refusal must not depend on the options: default output, named output and format, and one
    // game with its clones. The vectors are spelled out because a braced list in a range-based for
    // needs elements of one type.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list.txt"}, std::vector<std::string>{"-f", "LISTINFO", "-o", "out.dat", "list.txt"},
          std::vector<std::string>{"-g", "outrun", "-c", "list.txt"}}) {
      testing::RunResult run = run_quern(args, dir.path());
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, banner() + c.description + " does not contain sufficient information for conversion.\n");
      EXPECT_EQ(run.err, "");
      EXPECT_FALSE(file_exists(dir.file("quern.dat")));
      EXPECT_FALSE(file_exists(dir.file("out.dat")));
    }
  }
}

TEST(EndToEnd, WriteErrorIsReported) {
  testing::TempDir dir;
  dir.write("x.dat", k_games);
  // On Linux /dev/full opens normally and fails each write with "no space left". The run therefore
  // gets past the opening, prints its "Writing" line and the warnings, and only then reports the
  // error in place of "All done!".
  testing::RunResult run = run_quern({"-f", "listinfo", "-o", "/dev/full", "x.dat"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, banner() + summary("x.dat", "MAME Listinfo", "3 (1 parents, 1 clones, 1 other)", 3) +
                         "Writing /dev/full in MAME Listinfo format...\n"
                         "\nWarnings:\n\n1) 2 ROMs don't specify their size.\n"
                         "Error writing /dev/full\n");
}

TEST(EndToEnd, InputIsNeverOverwritten) {
  testing::TempDir dir;
  dir.write("quern.dat", k_games);
  // Without -o the output name defaults to quern.dat, which here is the input. The summary in the
  // expected text shows that the check comes after loading, and the missing "Writing" line that it
  // comes before any output.
  testing::RunResult run = run_quern({"-f", "listinfo", "quern.dat"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, banner() + summary("quern.dat", "MAME Listinfo", "3 (1 parents, 1 clones, 1 other)", 3) +
                         "Error: quern.dat is also an input datfile\n");
  EXPECT_EQ(read_file(dir.file("quern.dat")), k_games);
  // the same file under another name is refused too
  testing::RunResult other = run_quern({"-f", "listinfo", "-a", "./quern.dat", "quern.dat"}, dir.path());
  EXPECT_EQ(other.status, 1);
  // Appending would keep the old games but add to them, so the bytes are compared again and not
  // just the status.
  EXPECT_EQ(read_file(dir.file("quern.dat")), k_games);
}

}  // namespace
}  // namespace quern
