// Runs the built quern on two datfiles and checks what a user sees: standard
// output, exit status and the difference log.
#include <gtest/gtest.h>

#include <iostream>

#include "test_support.h"

namespace quern {
namespace {

using testing::banner;
using testing::data_path;
using testing::file_exists;
using testing::read_file;
using testing::run_quern;
using testing::summary;
using testing::RunResult;
using testing::TempDir;

// The two fixtures, copied into dir as first.dat and second.dat.
void write_fixtures(const TempDir& dir) {
  // Tests work on copies, so they can use bare file names in messages and arguments, and the
  // originals stay available to check against.
  dir.write("first.dat", read_file(data_path("compare_first.dat")));
  dir.write("second.dat", read_file(data_path("compare_second.dat")));
}

// The three kinds of game add up to the number before them: 1 + 1 + 1 is 3 here, 1 + 2 + 0 below.
// The number after that text counts ROMs.
const std::string k_first_summary = summary("first.dat", "MAME Listinfo", "3 (1 parents, 1 clones, 1 other)", 6, 1);
const std::string k_second_summary = summary("second.dat", "MAME Listinfo", "3 (1 parents, 2 clones, 0 other)", 6);

// Lines come in game name order, then ROM name order, with the value from first.dat before the one
// from second.dat. CRCs that differ only in letter case count as different, unlike the SHA1s in
// disks_test.cpp. The sample warning is not counted: there are seven lines besides it, hence the
// total of 7.
const std::string k_differences =
    "galaxian: **game** missing in second.dat\n"
    "mspacman: **game** missing in first.dat\n"
    "pacman: pm1.6e has different CRCs (c1e6ab10 - C1E6AB10)\n"
    "pacman: pm1.6f [1a6fb2d4] missing in second.dat\n"
    "pacman: pm1.6j [00001234] missing in first.dat\n"
    "puckman: pm1.6e has different merge names (pm1.6e - pm1.6f)\n"
    "puckman: pm1.6f has different sizes (2048 - 4096)\n"
    "\nWarning: Sample comparison not supported.\n\n"
    "Total of 7 differences found.\n\n";

// Finding differences is not a failure: the status stays 0. The difference lines go to the log
// alone, while the sample warning appears in both the log and standard output.
TEST(CompareRun, DifferencesGoToTheDefaultLog) {
  TempDir dir;
  write_fixtures(dir);
  // The second argument is the directory the program runs in, so relative names, the default
  // quern.log included, are resolved there.
  RunResult run = run_quern({"first.dat", "second.dat"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner() + k_first_summary + k_second_summary +
                         "Warning: Sample comparison not supported.\n\n"
                         "Comparison complete. 7 differences reported in quern.log\n");
  EXPECT_EQ(read_file(dir.file("quern.log")), k_differences);
  EXPECT_EQ(run.err, "");
}

// The three runs depend on their order: the first must wipe the earlier content, and the second
// adds to what the first left behind.
TEST(CompareRun, ADatfileComparedWithItselfTruncatesOrAppends) {
  TempDir dir;
  write_fixtures(dir);
  dir.write("same.log", "earlier content\n");
  // The same file is loaded for each side, so its summary is expected twice.
  const std::string done =
      banner() + k_second_summary + k_second_summary + "Comparison complete. No differences found.\n";

  RunResult truncated = run_quern({"-o", "same.log", "second.dat", "second.dat"}, dir.path());
  EXPECT_EQ(truncated.status, 0);
  EXPECT_EQ(truncated.out, done);
  EXPECT_EQ(read_file(dir.file("same.log")), "No differences found.\n\n");

  // The log holds one result from the run before, so two copies prove that -a kept it.
  RunResult appended = run_quern({"-a", "same.log", "second.dat", "second.dat"}, dir.path());
  EXPECT_EQ(appended.status, 0);
  EXPECT_EQ(appended.out, done);
  EXPECT_EQ(read_file(dir.file("same.log")), "No differences found.\n\nNo differences found.\n\n");

  // a new log is created by -a as well
  RunResult created = run_quern({"-anew.log", "first.dat", "second.dat"}, dir.path());
  // The file name is joined to the option here and separate above; both spellings have to work.
  EXPECT_EQ(created.status, 0);
  EXPECT_EQ(read_file(dir.file("new.log")), k_differences);
}

// The same selection is tried without and with -c. On its own pacman counts as other in both
// files, although second.dat as a whole has no such game: parents and clones are counted among the
// loaded games only. Neither run gives the sample warning of the full comparison; it goes away
// together with galaxian.
TEST(CompareRun, GameSelectionAppliesToBothDatfiles) {
  TempDir dir;
  write_fixtures(dir);
  // Only the pacman lines of the full log remain, 3 of the 7.
  RunResult one = run_quern({"-g", "pacman", "-o", "one.log", "first.dat", "second.dat"}, dir.path());
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out, banner() + summary("first.dat", "MAME Listinfo", "1 (0 parents, 0 clones, 1 other)", 3) +
                         summary("second.dat", "MAME Listinfo", "1 (0 parents, 0 clones, 1 other)", 3) +
                         "Comparison complete. 3 differences reported in one.log\n");
  EXPECT_EQ(read_file(dir.file("one.log")),
            "pacman: pm1.6e has different CRCs (c1e6ab10 - C1E6AB10)\n"
            "pacman: pm1.6f [1a6fb2d4] missing in second.dat\n"
            "pacman: pm1.6j [00001234] missing in first.dat\n"
            "Total of 3 differences found.\n\n");

  // With -c the relatives of pacman are loaded too: puckman on both sides and mspacman in
  // second.dat. Only the galaxian line drops out of the full log, which leaves 7 - 1 = 6.
  RunResult clones = run_quern({"-gpacman", "-c", "-o", "clones.log", "first.dat", "second.dat"}, dir.path());
  EXPECT_EQ(clones.status, 0);
  EXPECT_EQ(clones.out, banner() + summary("first.dat", "MAME Listinfo", "2 (1 parents, 1 clones, 0 other)", 5) +
                            summary("second.dat", "MAME Listinfo", "3 (1 parents, 2 clones, 0 other)", 6) +
                            "Comparison complete. 6 differences reported in clones.log\n");
  EXPECT_EQ(read_file(dir.file("clones.log")),
            "mspacman: **game** missing in first.dat\n"
            "pacman: pm1.6e has different CRCs (c1e6ab10 - C1E6AB10)\n"
            "pacman: pm1.6f [1a6fb2d4] missing in second.dat\n"
            "pacman: pm1.6j [00001234] missing in first.dat\n"
            "puckman: pm1.6e has different merge names (pm1.6e - pm1.6f)\n"
            "puckman: pm1.6f has different sizes (2048 - 4096)\n"
            "Total of 6 differences found.\n\n");
}

// The directory no/such does not exist in the new temporary directory, so opening fails. Both
// summaries come before the error, which shows that the log is opened only after both datfiles
// have loaded.
TEST(CompareRun, LogThatCannotBeCreated) {
  TempDir dir;
  write_fixtures(dir);
  RunResult run = run_quern({"-o", "no/such/dir.log", "first.dat", "second.dat"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, banner() + k_first_summary + k_second_summary + "Error opening no/such/dir.log\n");
}

// Opening the log for writing would destroy an input, and appending would add text to it. The
// refusal must therefore come before the log is opened, for -o and -a alike. In the last case
// ./second.dat and second.dat are one file, so comparing the names as typed would not be enough.
TEST(CompareRun, LogThatIsOneOfTheDatfilesIsRefused) {
  const struct {
    const char* label;
    std::vector<std::string> args;
    // The name as typed on the command line, which the error message repeats.
    const char* log;
  } cases[] = {
      {"first, written", {"-o", "first.dat", "first.dat", "second.dat"}, "first.dat"},
      {"second, appended", {"-a", "second.dat", "first.dat", "second.dat"}, "second.dat"},
      {"second, by another name", {"-o", "./second.dat", "first.dat", "second.dat"}, "./second.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets new copies, so a file changed in one case can't affect the next.
    TempDir dir;
    write_fixtures(dir);
    RunResult run = run_quern(c.args, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              banner() + k_first_summary + k_second_summary + "Error: " + c.log + " is also an input datfile\n");
    // Both inputs are compared with the original fixtures, as a correct message alone would not
    // show that they were left untouched.
    EXPECT_EQ(read_file(dir.file("first.dat")), read_file(data_path("compare_first.dat")));
    EXPECT_EQ(read_file(dir.file("second.dat")), read_file(data_path("compare_second.dat")));
  }
}

// On Linux /dev/full can be opened, but writes to it fail as if the disk were full. The error
// therefore appears after the comparison, in place of the "Comparison complete" line, and must
// turn the status into 1.
TEST(CompareRun, LogWriteFailureIsReported) {
  if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TempDir dir;
  write_fixtures(dir);
  RunResult run = run_quern({"-o", "/dev/full", "first.dat", "second.dat"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, banner() + k_first_summary + k_second_summary +
                         "Warning: Sample comparison not supported.\n\n"
                         "Error writing /dev/full\n");
}

// Both files are identified before either is loaded. In the second case first.dat is fine, yet its
// summary is not printed because junk.dat can't be identified. In the last case both messages
// appear, so a failure on the first file does not keep the second from being checked.
TEST(CompareRun, UnidentifiedDatfilesStopBeforeLoading) {
  const struct {
    const char* label;
    const char* first;
    const char* second;
    std::string out;
  } cases[] = {
      {"first missing", "missing.dat", "second.dat", "Error opening missing.dat\n"},
      {"second unknown, first not loaded", "first.dat", "junk.dat", "Can't identify type for 'junk.dat'\n"},
      {"both", "junk.dat", "missing.dat", "Can't identify type for 'junk.dat'\nError opening missing.dat\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_fixtures(dir);
    dir.write("junk.dat", "nothing to see\n");
    RunResult run = run_quern({c.first, c.second}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner() + c.out);
    // The run stops before it gets to the log, so not even an empty one may be left behind.
    EXPECT_FALSE(file_exists(dir.file("quern.log")));
  }
}

// n clones whose parent is missing
std::string orphans(int n) {
  std::string text;
  for (int k = 0; k < n; ++k) {
    // Every game names the parent nobody, which is never written, so loading gives exactly one
    // error per game: orphans(2) gives two errors.
    text += "game (\n\tname orphan" + std::to_string(k) + "\n\tcloneof nobody\n\trom ( name a size 1 crc 1 )\n)\n";
  }
  return text;
}

// The status of a failed load is its number of errors, limited to 255. An exit status keeps only
// eight bits on POSIX systems, so 300 would come out as 300 - 256 = 44, and 256 errors would look
// like success.
TEST(CompareRun, LoadFailureStopsWithItsErrorCount) {
  // Numbered from 0 in file order, as orphans() writes the games.
  std::string two_errors =
      "Error: orphan0 specifies an invalid parent (nobody)\nError: orphan1 specifies an invalid parent (nobody)\n";
  std::string many_errors;
  // All 300 messages are expected; the limit applies to the status, not to the output.
  for (int k = 0; k < 300; ++k) {
    many_errors += "Error: orphan" + std::to_string(k) + " specifies an invalid parent (nobody)\n";
  }
  // The position of the bad file matters: if the first fails, nothing of the second is shown,
  // neither summary nor errors; if the second fails, the summary of the first is already out.
  const struct {
    const char* label;
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {"first fails, second not loaded", {"bad2.dat", "second.dat"}, 2, two_errors},
      {"second fails after the first's summary", {"second.dat", "bad2.dat"}, 2, k_second_summary + two_errors},
      {"more errors than an exit status holds", {"first.dat", "bad300.dat"}, 255, k_first_summary + many_errors},
      {"both fail, only the first's errors shown", {"bad2.dat", "bad300.dat"}, 2, two_errors},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_fixtures(dir);
    dir.write("bad2.dat", orphans(2));
    dir.write("bad300.dat", orphans(300));
    RunResult run = run_quern(c.args, dir.path());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, banner() + c.out);
    EXPECT_FALSE(file_exists(dir.file("quern.log")));
  }
}

// A format with alternative names on one side switches the whole comparison
// to alternative-name mode: no CRC or merge lines, ROMs found under any name.
TEST(CompareRun, AlternativeNamesFromASparcadeRatFile) {
  TempDir dir;
  write_fixtures(dir);
  // Names on one x line belong to one ROM, so this makes 3 ROMs in pacman and 1 in puckman, the 4
  // of the summary. The ROM alt.6e is found through its second name, pm1.6e, and gives no line.
  dir.write("rat.dat", "path: pacman\nx alt.6e pm1.6e\nx pm1.6h\nx pm1.6f\npath: puckman\nx pm1.6e\n");
  RunResult run = run_quern({"rat.dat", "second.dat"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner() + summary("rat.dat", "Sparcade RAT File", "2 (0 parents, 0 clones, 2 other)", 4) +
                         k_second_summary + "Comparison complete. 4 differences reported in quern.log\n");
  // A missing ROM is shown with its CRC only if the side that has it gives one: pm1.6f of rat.dat
  // has none, pm1.6j of second.dat does.
  EXPECT_EQ(read_file(dir.file("quern.log")),
            "mspacman: **game** missing in rat.dat\n"
            "pacman: pm1.6f missing in second.dat\n"
            "pacman: pm1.6j [00001234] missing in rat.dat\n"
            "puckman: pm1.6f [1a6fb2d4] missing in rat.dat\n"
            "Total of 4 differences found.\n\n");
}

// Shark Listinfo gives sizes with every alternative name: a size line shows
// the pair of the name that matched.
TEST(CompareRun, AlternativeNamesWithSizesFromASharkListinfo) {
  TempDir dir;
  write_fixtures(dir);
  // The first ROM matches by pm1.6e, so its size is 2048, not the 4096 given with pacman.6e. The
  // last ROM has no size at all.
  dir.write("shark.dat",
            "emulator ( \"Shark\" )\n\ngame (\n\tname pacman\n"
            "\trom ( name pacman.6e size 4096 name pm1.6e size 2048 )\n"
            "\trom ( name pacman.6f size 4096 name pm1.6f size 4096 )\n"
            "\trom ( name pm1.6h size 2048 )\n"
            "\trom ( name pm1.6j )\n)\n");
  RunResult run = run_quern({"-g", "pacman", "shark.dat", "second.dat"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner() + summary("shark.dat", "Shark Listinfo", "1 (0 parents, 0 clones, 1 other)", 4) +
                         summary("second.dat", "MAME Listinfo", "1 (0 parents, 0 clones, 1 other)", 3) +
                         "Warning: 1 ROMs in shark.dat don't specify their size.\n\n"
                         "Comparison complete. 3 differences reported in quern.log\n");
  // The ROM without a size, pm1.6j, gives no difference line, just the warning, and is not in the
  // total of 3.
  EXPECT_EQ(read_file(dir.file("quern.log")),
            "pacman: pm1.6e has different sizes (2048 - 4096)\n"
            "pacman: pm1.6f missing in second.dat\n"
            "pacman: pm1.6h has different sizes (2048 - 4096)\n"
            "\nWarning: 1 ROMs in shark.dat don't specify their size.\n\n"
            "Total of 3 differences found.\n\n");
}

TEST(CompareRun, RealDatfilesOfOneEmulatorOneReleaseApart) {
  std::string newer = testing::realdat_path("mame-0.37b5-listinfo.dat");
  std::string older = testing::realdat_path("mame-0.37b5-listinfo-2021.dat");
  // Skipped unless both files are there; the message names the first one found missing.
  if (newer.empty() || older.empty()) GTEST_SKIP() << testing::realdat_missing(newer.empty() ? "mame-0.37b5-listinfo.dat" : "mame-0.37b5-listinfo-2021.dat");
  TempDir dir;
  RunResult run = run_quern({"-o", "real.log", older, newer}, dir.path());
  EXPECT_EQ(run.status, 0);
  // the older file lacks one game; the samples are only mentioned
  EXPECT_EQ(read_file(dir.file("real.log")), "guwange: **game** missing in " + older +
                                                 "\n\nWarning: Sample comparison not supported.\n\n"
                                                 "Total of 1 differences found.\n\n");
  // Only the end of the output is checked, from the line of 79 dashes on, so the summaries of the
  // real files need not be spelled out here.
  EXPECT_TRUE(run.out.ends_with(std::string(79, '-') + "\nWarning: Sample comparison not supported.\n\n"
                                         "Comparison complete. 1 differences reported in real.log\n"))
      << run.out;
}

// The two datfiles load at the same time when there are threads for it; the
// run must look exactly as the one-thread run does: its standard output,
// exit status and log, whether the loads succeed or fail.
TEST(CompareRun, OneThreadAndSeveralGiveTheSameRun) {
  std::vector<std::string> commands = {
      "first.dat second.dat",
      "second.dat first.dat",
      "-g pacman -c first.dat second.dat",
      "-g mspacman second.dat first.dat",
      "rat.dat second.dat",
      "bad2.dat second.dat",
      "second.dat bad2.dat",
      "bad2.dat bad300.dat",
      "first.dat missing.dat",
  };
  const std::string newer = testing::realdat_path("mame-0.37b5-listinfo.dat");
  const std::string older = testing::realdat_path("mame-0.37b5-listinfo-2021.dat");
  const std::string raine = testing::realdat_path("raine-0.97.6-gameinfo.dat");
  // Both real pairs are added only if all three files are there. Otherwise they are left out with
  // a note instead of a skip, so that the pairs above still run.
  if (!newer.empty() && !older.empty() && !raine.empty()) {
    commands.push_back(older + " " + newer);
    commands.push_back(raine + " " + newer);
  } else {
    std::cout << "real datfile pairs left out: the test needs ../shared/realdats\n";
  }
  // All commands share this directory, as none of them changes its input files.
  TempDir dir;
  write_fixtures(dir);
  dir.write("rat.dat", "path: pacman\nx alt.6e pm1.6e\nx pm1.6h\nx pm1.6f\npath: puckman\nx pm1.6e\n");
  dir.write("bad2.dat", orphans(2));
  dir.write("bad300.dat", orphans(300));
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    RunResult runs[2];
    std::string logs[2];
    const char* threads[2] = {"1", "4"};
    for (int k = 0; k < 2; ++k) {
      // The old log is removed first, or a run that writes none would be credited with the log of
      // the run before. The shell splits command into arguments, and exec makes the exit status
      // that of quern itself.
      runs[k] = testing::run_shell(std::string("rm -f quern.log && QUERN_THREADS=") + threads[k] + " exec \"$QUERN\" " +
                                       command,
                                   dir.path());
      // Runs that fail to load leave no log. The marker lets two such runs compare equal, while a
      // log on one side only still shows as a difference.
      logs[k] = file_exists(dir.file("quern.log")) ? read_file(dir.file("quern.log")) : "(no log)";
    }
    EXPECT_EQ(runs[1].status, runs[0].status);
    EXPECT_EQ(runs[1].out, runs[0].out);
    EXPECT_EQ(runs[1].err, runs[0].err);
    EXPECT_EQ(logs[1], logs[0]);
    // Without this, two runs that both stopped right after the banner would count as equal and
    // pass.
    EXPECT_NE(runs[0].out, banner());  // something was identified or loaded
  }
}

}  // namespace
}  // namespace quern
