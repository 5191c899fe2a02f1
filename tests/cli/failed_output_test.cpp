// A conversion or comparison whose output cannot be written whole: the file
// that was there stays as it was, and nothing new is left behind.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace quern {
namespace {

using testing::banner;
using testing::listing;
using testing::read_file;
using testing::summary;

// Also the ROM count in the summaries, as each game has one ROM.
constexpr int k_games = 2000;

// Listinfo games enough for outputs far beyond the file-size limit below.
std::string many_games() {
  // Each game takes 100 bytes, so the text is 200,000 bytes long, against 8,192 that the limit
  // allows. The layout, with tabs, eight-digit CRC and blank line, is exactly what the Listinfo
  // writer produces; the last test relies on that when it compares the output with this text.
  std::string text;
  for (int i = 0; i < k_games; ++i) {
    // Starting at 10000 gives each name the same length and makes file order and name order agree.
    const std::string name = "game" + std::to_string(10000 + i);
    text += "game (\n\tname " + name + "\n\tdescription \"" + name + "\"\n\trom ( name " + name +
            ".bin size 16 crc 0000abcd )\n)\n\n";
  }
  return text;
}

// 16 blocks of 512 bytes: room for the console text, not for the outputs.
testing::RunResult run_with_file_limit(const std::string& args, const std::string& cwd) {
  // The limit carries over exec, and the status is then quern's own. Going past it raises SIGXFSZ,
  // which by default kills the process, so the expected message and status 1 need a program that
  // survives the signal and sees the write fail. The arguments are shell text here, split at
  // spaces.
  return testing::run_shell("ulimit -f 16 && exec \"$QUERN\" " + args, cwd);
}

const std::string k_old = "the user's good file\n";

TEST(FailedOutput, FileSizeLimitLeavesTheOldOutput) {
  testing::TempDir dir;
  dir.write("big.dat", many_games());
  dir.write("out.dat", k_old);
  const std::string loaded =
      banner() + summary("big.dat", "MAME Listinfo", "2000 (0 parents, 0 clones, 2000 other)", k_games);
  struct Case {
    const char* label;
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"RomCenter over a file", "-o out.dat big.dat", "Writing out.dat in RomCenter format...\n"},
      {"Listinfo over a file", "-f listinfo -o out.dat big.dat", "Writing out.dat in MAME Listinfo format...\n"},
      {"appending to a file", "-a out.dat big.dat", "Appending to out.dat in RomCenter format...\n"},
  };
  // Taken after the set-up, so a temporary file left by a failed run shows up as an extra name.
  const std::vector<std::string> before = listing(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::RunResult run = run_with_file_limit(c.args, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, loaded + c.message + "Error writing out.dat\n");
    EXPECT_EQ(read_file(dir.file("out.dat")), k_old);
    EXPECT_EQ(listing(dir.path()), before);
  }
  // With no earlier file at that name, the failed run must not leave a partial new.dat.
  testing::RunResult fresh = run_with_file_limit("-o new.dat big.dat", dir.path());
  EXPECT_EQ(fresh.status, 1);
  EXPECT_EQ(fresh.out, loaded + "Writing new.dat in RomCenter format...\nError writing new.dat\n");
  EXPECT_EQ(listing(dir.path()), before);
}

// The 2000 games of first.dat are missing in second.dat. At 42 bytes for each such line, the log
// needs about 84,000 bytes, far over the limit. Both summaries appear, since the loads succeed,
// and the error replaces the closing line about the comparison.
TEST(FailedOutput, FileSizeLimitLeavesTheOldLog) {
  testing::TempDir dir;
  dir.write("first.dat", many_games());
  dir.write("second.dat", "game (\n\tname other\n\tdescription \"Other\"\n)\n");
  dir.write("log.txt", k_old);
  const std::string loaded =
      banner() + summary("first.dat", "MAME Listinfo", "2000 (0 parents, 0 clones, 2000 other)", k_games) +
      summary("second.dat", "MAME Listinfo", "1 (0 parents, 0 clones, 1 other)", 0);
  const std::vector<std::string> before = listing(dir.path());
  for (const char* log : {"-o log.txt", "-a log.txt"}) {
    SCOPED_TRACE(log);
    testing::RunResult run = run_with_file_limit(std::string(log) + " first.dat second.dat", dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, loaded + "Error writing log.txt\n");
    EXPECT_EQ(read_file(dir.file("log.txt")), k_old);
    EXPECT_EQ(listing(dir.path()), before);
  }
}

// The same runs without the limit: the output is replaced whole, and a
// replaced file keeps its permissions.
TEST(FailedOutput, OutputWrittenWholeReplacesTheOldOne) {
  testing::TempDir dir;
  dir.write("big.dat", many_games());
  const std::string out = dir.write("out.dat", k_old);
  // Group-readable and closed to others, a mode that a newly created file would not have under the
  // usual umask. A replacement that forgets to carry the permissions over is thus noticed.
  ASSERT_EQ(chmod(out.c_str(), 0640), 0);
  testing::RunResult run = testing::run_quern({"-f", "listinfo", "-o", "out.dat", "big.dat"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(out), many_games());
  // The struct keyword is needed because the function stat has the same name.
  struct stat info {};
  ASSERT_EQ(stat(out.c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"big.dat", "out.dat"}));
}

}  // namespace
}  // namespace quern
