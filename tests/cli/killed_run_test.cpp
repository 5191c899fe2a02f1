// A run that is killed, or whose output could never take its place: the
// target holds its old bytes or the whole new output, and nothing else is
// left in its directory.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace quern {
namespace {

using testing::banner;
using testing::listing;
using testing::read_file;

// About 12 MB of Listinfo: a conversion long enough to be killed half-way.
std::string big_listinfo() {
  std::string text;
  for (int i = 0; text.size() < (12u << 20); ++i) {
    const std::string name = "game" + std::to_string(100000 + i);
    text += "game (\n\tname " + name + "\n\tdescription \"" + name + "\"\n\trom ( name " + name +
            ".bin size 16 crc 0000abcd )\n\trom ( name " + name + ".b size 32 crc 1234abcd )\n)\n\n";
  }
  return text;
}

TEST(KilledRun, LeavesTheOldFileOrTheWholeNewOneAndNothingElse) {
  testing::TempDir dir;
  testing::TempDir inputs;
  inputs.write("big.dat", big_listinfo());
  const std::string old_text = "the user's good file\n";
  int old_seen = 0;
  int new_seen = 0;
  for (const char* mode : {"-o", "-a"}) {
    testing::write_file(dir.file("whole.dat"), old_text);
    testing::RunResult whole = testing::run_quern({mode, "whole.dat", inputs.file("big.dat")}, dir.path());
    ASSERT_EQ(whole.status, 0) << whole.out;
    const std::string finished = read_file(dir.file("whole.dat"));
    std::filesystem::remove(dir.file("whole.dat"));
    for (const char* signal_name : {"TERM", "KILL", "INT"}) {
      for (const char* delay : {"0", "0.005", "0.01", "0.02", "0.03", "0.05", "0.08", "0.12"}) {
        SCOPED_TRACE(std::string(mode) + ", SIG" + signal_name + " after " + delay + " s");
        testing::write_file(dir.file("out.dat"), old_text);
        // a background job ignores SIGINT unless it is given back its default
        const std::string script = std::string("trap - INT; \"$QUERN\" ") + mode + " out.dat '" +
                                   inputs.file("big.dat") + "' >/dev/null & pid=$!; sleep " + delay +
                                   "; kill -" + signal_name + " $pid; wait $pid";
        testing::RunResult run = testing::run_shell(script, dir.path());
        const std::string after = read_file(dir.file("out.dat"));
        EXPECT_TRUE(after == old_text || after == finished) << "the target holds " << after.size() << " bytes";
        (after == old_text ? old_seen : new_seen) += 1;
        EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"out.dat"});
      }
    }
  }
  // not asserted: which of the two a kill leaves depends on the moment
  std::printf("killed runs that left the old file: %d, the new one: %d\n", old_seen, new_seen);
}

// As another user, in a sticky directory: a file the user may write but
// not rename over is refused before the datfile is loaded.
TEST(KilledRun, AStickyTargetThatCannotBeReplacedIsRefusedBeforeTheLoad) {
  if (geteuid() != 0) GTEST_SKIP() << "taking another user's place needs the superuser";
  if (!testing::file_exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv here to run as another user";
  testing::TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("sticky").c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir.file("sticky").c_str(), 01777), 0);
  const std::string theirs = dir.write("sticky/out.dat", "theirs\n");
  ASSERT_EQ(chmod(theirs.c_str(), 0666), 0);
  dir.write("in.dat", "game (\n\tname a\n\tdescription \"A\"\n)\n");
  for (const char* mode : {"-o", "-a"}) {
    SCOPED_TRACE(mode);
    for (const std::string& datfiles : {std::string("in.dat"), std::string("in.dat in.dat")}) {
      testing::RunResult run = testing::run_shell(
          "exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$QUERN\" " + std::string(mode) +
              " sticky/out.dat " + datfiles,
          dir.path());
      if (run.err.find("setpriv") != std::string::npos) GTEST_SKIP() << run.err;
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, banner() + "Error opening sticky/out.dat\n");
      EXPECT_EQ(read_file(theirs), "theirs\n");
      EXPECT_EQ(listing(dir.file("sticky")), std::vector<std::string>{"out.dat"});
    }
  }
}

}  // namespace
}  // namespace quern
