// quern started with standard streams closed or unwritable.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace quern {
namespace {

using testing::banner;
using testing::read_file;
using testing::summary;

const char* k_game = "game (\n\tname alpha\n\tdescription \"Alpha\"\n\trom ( name a.bin size 16 crc 0000abcd )\n)\n\n";

// A closed descriptor is not handed to the output: the output holds the
// games and nothing of the console text.
TEST(StandardStreams, ClosedDescriptorsDoNotBecomeTheOutput) {
  testing::TempDir dir;
  dir.write("x.dat", k_game);
  const std::string console = banner() + summary("x.dat", "MAME Listinfo", "1 (0 parents, 0 clones, 1 other)", 1) +
                              "Writing out.dat in MAME Listinfo format...\n\nAll done!\n";
  struct Case {
    const char* label;
    const char* redirections;
    std::string out;
  };
  const Case cases[] = {
      {"standard input", "<&-", console},
      {"standard output", ">&-", ""},
      {"standard error", "2>&-", console},
      {"all three", "<&- >&- 2>&-", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::RunResult run =
        testing::run_shell(std::string("exec \"$QUERN\" -f listinfo -o out.dat x.dat ") + c.redirections, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(read_file(dir.file("out.dat")), k_game);
  }
  // a comparison's log is opened the same way
  testing::RunResult compare = testing::run_shell("exec \"$QUERN\" -o log.txt x.dat x.dat >&-", dir.path());
  EXPECT_EQ(compare.status, 0);
  EXPECT_EQ(read_file(dir.file("log.txt")), "No differences found.\n\n");
}

// The run did its work, but what it reported was lost.
TEST(StandardStreams, UnwritableStandardOutputFailsTheRun) {
  if (!testing::file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  testing::TempDir dir;
  dir.write("x.dat", k_game);
  testing::RunResult convert =
      testing::run_shell("exec \"$QUERN\" -f listinfo -o out.dat x.dat >/dev/full", dir.path());
  EXPECT_EQ(convert.status, 1);
  EXPECT_EQ(read_file(dir.file("out.dat")), k_game);
  testing::RunResult compare = testing::run_shell("exec \"$QUERN\" -o log.txt x.dat x.dat >/dev/full", dir.path());
  EXPECT_EQ(compare.status, 1);
  EXPECT_EQ(read_file(dir.file("log.txt")), "No differences found.\n\n");
}

}  // namespace
}  // namespace quern
