// Runs the built quern with -m and -j: the fixdat read back, the report
// read by a real JSON parser, the summary line, the console and log left as
// they were without the options, and the reasons on standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "test_support.h"

namespace quern {
namespace {

using testing::banner;
using testing::file_exists;
using testing::read_file;
using testing::run_quern;

// The collection: alpha lacks a ROM and holds one with another CRC, beta
// is as it should be, gamma is absent, delta is a clone of gamma.
const std::string k_have =
    "game (\n\tname alpha\n\tdescription \"Alpha\"\n"
    "\trom ( name a1.bin size 16 crc 00000001 )\n\trom ( name a2.bin size 16 crc 00000002 )\n)\n\n"
    "game (\n\tname beta\n\tdescription \"Beta\"\n\trom ( name b1.bin size 16 crc 00000011 )\n)\n\n"
    "game (\n\tname delta\n\tdescription \"Delta\"\n\tcloneof gamma\n\tromof gamma\n"
    "\trom ( name d1.bin size 16 crc 00000031 )\n)\n\n"
    "game (\n\tname gamma\n\tdescription \"Gamma\"\n\trom ( name g1.bin size 16 crc 00000021 )\n)\n\n"
    "game (\n\tname kappa\n\tdescription \"Kappa\"\n\trom ( name k1.bin size 16 crc 00000041 )\n)\n\n";

// The list: alpha's new ROM and its nodump, an absent parent and its clone,
// a clone whose parent the collection has, a game of nodump ROMs only.
const std::string k_list =
    "<?xml version=\"1.0\"?>\n<datafile>\n\t<header>\n\t\t<name>List</name>\n\t</header>\n"
    "\t<game name=\"alpha\">\n\t\t<description>Alpha &amp; Co</description>\n"
    "\t\t<rom name=\"a1.bin\" size=\"16\" crc=\"00000001\"/>\n"
    "\t\t<rom name=\"a2.bin\" size=\"16\" crc=\"00000009\"/>\n"
    "\t\t<rom name=\"a3.bin\" size=\"8\" crc=\"00000003\"/>\n"
    "\t\t<rom name=\"a4.bin\" size=\"8\" status=\"nodump\"/>\n\t</game>\n"
    "\t<game name=\"beta\">\n\t\t<description>Beta</description>\n"
    "\t\t<rom name=\"b1.bin\" size=\"16\" crc=\"00000011\"/>\n\t</game>\n"
    "\t<game name=\"epsilon\">\n\t\t<description>Epsilon</description>\n"
    "\t\t<rom name=\"e1.bin\" size=\"16\" crc=\"00000051\"/>\n"
    "\t\t<rom name=\"e2.bin\" size=\"16\" status=\"nodump\"/>\n\t</game>\n"
    "\t<game name=\"zeta\" cloneof=\"epsilon\" romof=\"epsilon\">\n\t\t<description>Zeta</description>\n"
    "\t\t<rom name=\"z1.bin\" size=\"16\" crc=\"00000061\"/>\n\t</game>\n"
    "\t<game name=\"gamma\">\n\t\t<description>Gamma</description>\n"
    "\t\t<rom name=\"g1.bin\" size=\"16\" crc=\"00000021\"/>\n\t</game>\n"
    "\t<game name=\"delta\" cloneof=\"gamma\" romof=\"gamma\">\n\t\t<description>Delta</description>\n"
    "\t\t<rom name=\"d1.bin\" size=\"16\" crc=\"00000031\"/>\n"
    "\t\t<rom name=\"d2.bin\" size=\"16\" crc=\"00000032\"/>\n\t</game>\n"
    "\t<game name=\"omega\">\n\t\t<description>Omega</description>\n"
    "\t\t<rom name=\"o1.bin\" size=\"16\" status=\"nodump\"/>\n\t</game>\n"
    "</datafile>\n";

// The dump expected of the fixdat. In alpha, a2.bin is listed because its CRC differs (2 against
// 9) and a3.bin because it is absent. Of delta just d2.bin is lacking, while beta and gamma are
// complete and do not appear. The last number is 2 for epsilon, which is the parent of zeta, and 0
// for the others.
const std::string k_fixdat_games =
    "game alpha|Alpha & Co||||0\n"
    "  rom a2.bin||16|00000009\n"
    "  rom a3.bin||8|00000003\n"
    "game delta|Delta||||0\n"
    "  rom d2.bin||16|00000032\n"
    "game epsilon|Epsilon||||2\n"
    "  rom e1.bin||16|00000051\n"
    "game zeta|Zeta|epsilon|epsilon||0\n"
    "  rom z1.bin||16|00000061\n";

// Writes the fixdat from the two planted lists and loads it again with the program's own reader,
// so that the file is checked for what it means as well as for its text.
TEST(ComparisonOutputs, FixdatOfPlantedMissingGamesAndRomsReadsBack) {
  testing::TempDir dir;
  dir.write("have.dat", k_have);
  dir.write("list.xml", k_list);
  testing::RunResult run = run_quern({"-m", "fix.xml", "-o", "log.txt", "have.dat", "list.xml"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  const std::string fixdat = read_file(dir.file("fix.xml"));
  EXPECT_TRUE(fixdat.starts_with("<?xml version=\"1.0\"?>\n<!DOCTYPE datafile PUBLIC"));
  // The name comes from the file name list.xml without its extension, not from the name List in
  // that file's header. The description uses both file names whole.
  EXPECT_NE(fixdat.find("\t<header>\n\t\t<name>fixdat list</name>\n"
                        "\t\t<description>Missing in have.dat against list.xml</description>\n\t</header>\n"),
            std::string::npos)
      << fixdat;
  testing::Loaded back = testing::load_file(dir.file("fix.xml"));
  EXPECT_EQ(back.result, 0) << back.messages;
  // the games in the list's name order; delta's parent is not written, so
  // its link goes; zeta's is, so it stays; the nodump ROMs are never missing
  std::string games = testing::dump_dat(back.dat);
  EXPECT_EQ(games, k_fixdat_games);
  // The one ROM of omega is nodump, so nothing is left to ask for and the game is left out, not
  // written empty.
  EXPECT_EQ(fixdat.find("omega"), std::string::npos);
  EXPECT_EQ(fixdat.find("nodump"), std::string::npos);
  EXPECT_NE(run.out.find("Writing fix.xml in Logiqx XML format...\n"), std::string::npos);

  // -g selects before anything counts
  testing::RunResult one = run_quern({"-m", "one.xml", "-g", "alpha", "have.dat", "list.xml"}, dir.path());
  // With alpha selected, the other incomplete games must not reach the fixdat, so the dump is
  // exactly the alpha part of the full one.
  EXPECT_EQ(one.status, 0);
  testing::Loaded alpha = testing::load_file(dir.file("one.xml"));
  EXPECT_EQ(testing::dump_dat(alpha.dat), "game alpha|Alpha & Co||||0\n  rom a2.bin||16|00000009\n  rom a3.bin||8|00000003\n");
}

// Comparing a datfile with itself leaves nothing to ask for, yet the fixdat is still a complete
// document with its header, and the status is 0.
TEST(ComparisonOutputs, NothingMissingIsAnEmptyDatafile) {
  testing::TempDir dir;
  dir.write("have.dat", k_have);
  testing::RunResult run = run_quern({"-m", "fix.xml", "have.dat", "have.dat"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(dir.file("fix.xml")),
            "<?xml version=\"1.0\"?>\n"
            "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
            "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
            "<datafile>\n\t<header>\n\t\t<name>fixdat have</name>\n"
            "\t\t<description>Missing in have.dat against have.dat</description>\n\t</header>\n</datafile>\n");
  // A datafile without games must load as a success with an empty list, not as a file that could
  // not be identified.
  testing::Loaded back = testing::load_file(dir.file("fix.xml"));
  EXPECT_EQ(back.result, 0);
  EXPECT_EQ(back.dat.games.size(), 0u);
}

// Runs the same comparison with and without -m and -j. The logs must be equal, and the console may
// differ just in the log's name and in the lines added at its end.
TEST(ComparisonOutputs, ReportReadsAsJsonAndTheConsoleEndsWithTheSummary) {
  testing::TempDir dir;
  dir.write("have.dat", k_have);
  dir.write("list.xml", k_list);
  testing::RunResult plain = run_quern({"-o", "plain.log", "have.dat", "list.xml"}, dir.path());
  // Gives -m its value joined to the letter and -j its value as a separate argument, so both
  // spellings are exercised.
  testing::RunResult both =
      run_quern({"-o", "both.log", "-mfix.xml", "-j", "r.json", "have.dat", "list.xml"}, dir.path());
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(read_file(dir.file("both.log")), read_file(dir.file("plain.log")));
  // the same console, then the new outputs' lines and the summary
  const std::string plain_out = plain.out;
  // The game counts are kappa on one side and epsilon, zeta and omega on the other. The three ROMs
  // are a3.bin, a4.bin and d2.bin; ROMs of games that are absent altogether are not counted again.
  // The one different ROM is a2.bin. Unlike the fixdat, the summary does count the nodump a4.bin
  // and the game omega.
  const std::string expected_end =
      "Writing fix.xml in Logiqx XML format...\n"
      "Writing r.json in JSON format...\n"
      "Summary: 1 games only in have.dat, 3 only in list.xml, 0 renamed; 0 ROMs only in have.dat, 3 only in "
      "list.xml, 0 renamed; 1 different (size, CRC, hashes, status)\n";
  std::string with_log_name = plain_out;
  // The 9 is the length of "plain.log". If that name were not in the output, replace would throw
  // for the position npos and the test would fail here.
  with_log_name.replace(with_log_name.find("plain.log"), 9, "both.log");
  EXPECT_EQ(both.out, with_log_name + expected_end);
  EXPECT_EQ(plain.out.find("Summary"), std::string::npos);

  // Malformed JSON makes json.load raise, which gives a status other than 0. Kinds with a count of
  // zero are dropped and the rest sorted, so the expected text names just what occurred.
  testing::RunResult parsed = testing::run_shell(
      "python3 -c 'import json,sys; d=json.load(open(\"r.json\", encoding=\"utf-8\")); "
      "print(d[\"first\"], d[\"second\"], d[\"first_format\"], d[\"second_format\"], d[\"mode\"]); "
      "print(sorted((k, v) for k, v in d[\"summary\"].items() if v)); "
      "print(len(d[\"differences\"]), d[\"differences\"][0]); print(d[\"warnings\"])'",
      dir.path());
  EXPECT_EQ(parsed.status, 0) << parsed.err;
  // One CRC, four games and three ROMs make the eight differences. Python prints a dictionary in
  // the order its keys were read, so this also fixes the order of the keys within a difference.
  EXPECT_EQ(parsed.out,
            "have.dat list.xml MAME Listinfo Logiqx XML names\n"
            "[('crc', 1), ('game missing', 4), ('rom missing', 3)]\n"
            "8 {'kind': 'crc', 'game': 'alpha', 'rom': 'a2.bin', 'first': '00000002', 'second': '00000009'}\n"
            "[]\n");
}

// The two datfiles differ in one ROM's name while its size and CRC agree. The log tells this as
// two missing ROMs; the summary printed with a report tells it as one rename.
TEST(ComparisonOutputs, ConsoleAndLogWithoutTheOptionsAreAsBefore) {
  testing::TempDir dir;
  dir.write("a.dat", "game (\n\tname g\n\tdescription \"G\"\n\trom ( name old size 4 crc 00000001 )\n)\n");
  dir.write("b.dat", "game (\n\tname g\n\tdescription \"G\"\n\trom ( name new size 4 crc 00000001 )\n)\n");
  testing::RunResult run = run_quern({"a.dat", "b.dat"}, dir.path());
  EXPECT_EQ(run.status, 0);
  // The console is compared whole, from the banner to the last line, so a stray summary or
  // progress line would be noticed.
  EXPECT_EQ(run.out, banner() + testing::summary("a.dat", "MAME Listinfo", "1 (0 parents, 0 clones, 1 other)", 1) +
                         testing::summary("b.dat", "MAME Listinfo", "1 (0 parents, 0 clones, 1 other)", 1) +
                         "Comparison complete. 2 differences reported in quern.log\n");
  EXPECT_EQ(run.err, "");
  // Without -o the log is quern.log. The second run names another log, which keeps this one for
  // the comparison below.
  EXPECT_EQ(read_file(dir.file("quern.log")),
            "g: new [00000001] missing in a.dat\ng: old [00000001] missing in b.dat\nTotal of 2 differences found.\n\n");
  // with a report the log keeps both lines, and the console counts one rename
  testing::RunResult report = run_quern({"-o", "r.log", "-j", "r.json", "a.dat", "b.dat"}, dir.path());
  EXPECT_EQ(read_file(dir.file("r.log")), read_file(dir.file("quern.log")));
  // A renamed ROM is taken out of both "only in" counts, so these are 0 and 0 with 1 renamed,
  // although the log still counts two differences.
  EXPECT_TRUE(report.out.ends_with("Summary: 0 games only in a.dat, 0 only in b.dat, 0 renamed; 0 ROMs only in "
                                   "a.dat, 0 only in b.dat, 1 renamed; 0 different (size, CRC, hashes, status)\n"))
      << report.out;
}

// Each output stands or falls by itself: the failure of one gives status 1 but neither stops the
// others nor removes them.
TEST(ComparisonOutputs, OneThatFailsLeavesNothingAndTheOthersStay) {
  testing::TempDir dir;
  dir.write("have.dat", k_have);
  dir.write("list.xml", k_list);
  // An older report under the same name, so that the check below shows it was replaced and not
  // just left in place.
  dir.write("r.json", "old report\n");
  // the fixdat's folder does not exist; the report is still written
  testing::RunResult run = run_quern({"-m", "none/fix.xml", "-j", "r.json", "have.dat", "list.xml"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("Error opening none/fix.xml\n"), std::string::npos);
  EXPECT_EQ(run.err, "quern: none/fix.xml: No such file or directory\n");
  EXPECT_TRUE(read_file(dir.file("r.json")).starts_with("{\n  \"first\": \"have.dat\""));
  EXPECT_TRUE(file_exists(dir.file("quern.log")));
  // The summary still ends the console after a failed fixdat.
  EXPECT_TRUE(run.out.ends_with("different (size, CRC, hashes, status)\n"));

  // a report that cannot be written whole: the fixdat written before it stays
  if (file_exists("/dev/full")) {
    // On Linux /dev/full opens normally and refuses each write with "No space left on device".
    // This reaches the failure after the opening, hence "Error writing" where the case above has
    // "Error opening".
    testing::RunResult full = run_quern({"-m", "fix.xml", "-j", "/dev/full", "have.dat", "list.xml"}, dir.path());
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.out.find("Writing /dev/full in JSON format...\nError writing /dev/full\n"), std::string::npos);
    EXPECT_EQ(full.err, "quern: /dev/full: No space left on device\n");
    EXPECT_TRUE(file_exists(dir.file("fix.xml")));
  }

  // an output that is an input is refused, and the input stays as it was
  testing::RunResult input = run_quern({"-j", "have.dat", "have.dat", "list.xml"}, dir.path());
  EXPECT_EQ(input.status, 1);
  EXPECT_NE(input.out.find("Error: have.dat is also an input datfile\n"), std::string::npos);
  EXPECT_EQ(read_file(dir.file("have.dat")), k_have);
}

// Checks how the two streams share the work: standard output keeps its usual messages, of which a
// piece is looked for, while standard error is compared whole and must hold the reason and nothing
// else.
TEST(ComparisonOutputs, ReasonsOnStandardError) {
  testing::TempDir dir;
  dir.write("x.dat", k_have);
  // Needed by the case with ./folder/../r.json, whose path leads through an existing folder back
  // to r.json.
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
  struct Case {
    const char* label;
    std::vector<std::string> args;
    int status;
    std::string out_has;  // a piece of standard output
    std::string err;
  };
  // An unknown format or game is a notice and the run goes on with status 0; a wrong command line
  // prints the usage and gives 1. An unknown -g in a comparison is reported once for each datfile,
  // even when both are the same file, and the two empty selections then show no differences. The
  // format name is reported in capitals, as XML2 for xml2.
  const Case cases[] = {
      {"missing file", {"x.dat", "none.dat"}, 1, "Error opening none.dat\n",
       "quern: none.dat: No such file or directory\n"},
      {"a path through a file", {"x.dat/y"}, 1, "Error opening x.dat/y\n", "quern: x.dat/y: Not a directory\n"},
      {"unknown -f", {"-f", "xml2", "-o", "out.dat", "x.dat"}, 0, "Writing out.dat in RomCenter format...\n",
       "quern: unknown format XML2; writing ROMCENTER; known formats: LISTINFO, ROMCENTER, XML\n"},
      {"unknown -g in a conversion", {"-g", "pacmna", "-o", "out.dat", "x.dat"}, 0, "Games:     0 (",
       "quern: no game named pacmna in x.dat\n"},
      {"unknown -g in a comparison", {"-g", "pacmna", "x.dat", "x.dat"}, 0, "No differences found.\n",
       "quern: no game named pacmna in x.dat\nquern: no game named pacmna in x.dat\n"},
      {"an option after the datfiles", {"x.dat", "x.dat", "-o", "log.txt"}, 1, "Usage 1:",
       "quern: option -o comes after the datfiles; options must come before them\n"},
      {"a long option", {"--output=x", "x.dat"}, 1, "Usage 1:",
       "quern: long options such as --output=x are not known; options are single letters, such as -o<file>\n"},
      {"-m with one datfile", {"-m", "fix.xml", "x.dat"}, 1, "Usage 1:",
       "quern: -m and -j need two datfiles to compare\n"},
      {"-j twice", {"-j", "a.json", "-j", "b.json", "x.dat", "x.dat"}, 1, "Usage 1:",
       "quern: -j may be given only once\n"},
      {"the log named for the report", {"-j", "quern.log", "x.dat", "x.dat"}, 1, "Usage 1:",
       "quern: the log, -m and -j must name different files\n"},
      {"the report named for the fixdat another way", {"-m", "r.json", "-j", "./folder/../r.json", "x.dat", "x.dat"},
       1, "Usage 1:", "quern: the log, -m and -j must name different files\n"},
      {"a log that cannot be written", {"-o", "/dev/full", "x.dat", "x.dat"}, 1, "Error writing /dev/full\n",
       "quern: /dev/full: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::RunResult run = run_quern(c.args, dir.path());
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.out.find(c.out_has), std::string::npos) << run.out;
    EXPECT_EQ(run.err, c.err);
  }
  // The cases share the folder, so these files would still be here if a refused command line had
  // begun to write its outputs.
  EXPECT_FALSE(file_exists(dir.file("fix.xml")));
  EXPECT_FALSE(file_exists(dir.file("a.json")));
}

// Permission bits do not hold back the superuser, so the test takes another way when it runs as
// one, as is common in containers.
TEST(ComparisonOutputs, PermissionDeniedIsTheReason) {
  testing::TempDir dir;
  dir.write("x.dat", k_have);
  if (geteuid() != 0) {
    const std::string locked = dir.write("locked.dat", k_have);
    // The file is written first and loses its permissions afterwards.
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    testing::RunResult read = run_quern({"x.dat", "locked.dat"}, dir.path());
    EXPECT_EQ(read.err, "quern: locked.dat: Permission denied\n");
    // Mode 0555 lets the folder be entered and listed, but no file can be created in it.
    ASSERT_EQ(mkdir(dir.file("shut").c_str(), 0555), 0);
    testing::RunResult write = run_quern({"-j", "shut/r.json", "x.dat", "x.dat"}, dir.path());
    EXPECT_EQ(write.status, 1);
    EXPECT_EQ(write.err, "quern: shut/r.json: Permission denied\n");
    return;
  }
  // the superuser may read and write any file of its own; a kernel file
  // refuses it all the same
  const char* refused = "/sys/kernel/notes";
  // Tries the file first, because whether it is refused, and with which error, depends on the
  // system. If it opens for writing there is nothing to test and the case is skipped.
  const int fd = open(refused, O_WRONLY);
  if (fd >= 0) {
    close(fd);
    GTEST_SKIP() << "no file refuses the superuser here";
  }
  // Taken right after the failed open, before another call can change errno. The reason the
  // program prints must be the same text, whichever error it was.
  const std::string why = std::strerror(errno);
  testing::RunResult write = run_quern({"-j", refused, "x.dat", "x.dat"}, dir.path());
  EXPECT_EQ(write.status, 1);
  EXPECT_NE(write.out.find(std::string("Error opening ") + refused + "\n"), std::string::npos);
  EXPECT_EQ(write.err, std::string("quern: ") + refused + ": " + why + "\n");
}

}  // namespace
}  // namespace quern
