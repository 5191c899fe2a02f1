// Running out of memory ends a run with the program's own message and
// status 1, and leaves the files as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packing.h"
#include "test_support.h"

namespace quern {
namespace {

using testing::banner;
using testing::listing;
using testing::read_file;

// AddressSanitizer and ThreadSanitizer reserve far more address space than
// any limit here.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool k_address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool k_address_sanitizer = true;
#else
constexpr bool k_address_sanitizer = false;
#endif
#else
constexpr bool k_address_sanitizer = false;
#endif

// A limit of address space that starts quern but cannot hold the load below.
testing::RunResult run_with_memory_limit(const std::string& args, const std::string& cwd) {
  return testing::run_shell("ulimit -v 80000 && exec \"$QUERN\" " + args, cwd);
}

// 300,000 games in 7 MB of text: their records take several times the limit.
std::string many_small_games() {
  std::string text;
  for (int i = 0; i < 300000; ++i) {
    text += "game (\n\tname g" + std::to_string(i) + "\n)\n";
  }
  return text;
}

TEST(ExhaustedMemory, EndsWithTheMessageAndLeavesTheFiles) {
  if (k_address_sanitizer) GTEST_SKIP() << "an address-space limit cannot be used under a sanitizer";
  testing::TempDir dir;
  dir.write("big.dat", many_small_games());
  dir.write("out.dat", "the user's good file\n");
  dir.write("small.dat", "game (\n\tname a\n\tdescription \"A\"\n)\n");
  const std::vector<std::string> before = listing(dir.path());
  struct Case {
    const char* label;
    std::string args;
    std::string loaded;  // what comes between the banner and the message
  };
  const Case cases[] = {
      {"conversion", "-o out.dat big.dat", ""},
      {"conversion appending", "-a out.dat big.dat", ""},
      {"conversion to a new file", "-o new.dat big.dat", ""},
      {"comparison", "-o out.dat small.dat big.dat",
       testing::summary("small.dat", "MAME Listinfo", "1 (0 parents, 0 clones, 1 other)", 0)},
      // one pass never loads the second datfile, so its summary must not show
      {"comparison whose first datfile exhausts memory", "-o out.dat big.dat small.dat", ""},
      {"one endless line", "-o out.dat /dev/zero", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::RunResult run = run_with_memory_limit(c.args, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner() + c.loaded + "Failed to allocate memory for dat\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(dir.file("out.dat")), "the user's good file\n");
    EXPECT_EQ(listing(dir.path()), before);
  }
}

// Listinfo games of about 200 bytes each.
std::string listinfo_games(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const std::string name = "game" + std::to_string(100000 + i);
    text += "game (\n\tname " + name + "\n\tdescription \"" + name + "\"\n\trom ( name " + name +
            ".bin size 16 crc 0000abcd )\n\trom ( name " + name + ".b size 32 crc 1234abcd )\n)\n\n";
  }
  return text;
}

// Each thread's heap and stack take address space of their own: under a
// limit of it, more threads must not fail a run that one thread fits in.
TEST(ExhaustedMemory, MoreThreadsFitWhereOneFits) {
  if (k_address_sanitizer) GTEST_SKIP() << "an address-space limit cannot be used under AddressSanitizer";
  testing::TempDir dir;
  struct Case {
    const char* label;
    int games;
    const char* limit;  // in KiB
  };
  const Case cases[] = {
      {"2,000 games", 2000, "60000"},
      // big enough to be read in parts
      {"100,000 games", 100000, "200000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    dir.write("in.dat", listinfo_games(c.games));
    std::string written;
    for (const char* threads : {"1", "8", "3"}) {
      SCOPED_TRACE(std::string("threads: ") + threads);
      testing::RunResult run = testing::run_shell(std::string("ulimit -v ") + c.limit + " && QUERN_THREADS=" + threads +
                                                      " exec \"$QUERN\" -o out.dat in.dat",
                                                  dir.path());
      EXPECT_EQ(run.status, 0);
      EXPECT_NE(run.out.find("All done!"), std::string::npos) << run.out;
      if (written.empty()) {
        written = read_file(dir.file("out.dat"));
      } else {
        EXPECT_TRUE(read_file(dir.file("out.dat")) == written) << "the outputs differ";
      }
    }
  }
}

// Exhausted memory while a packed datfile is unpacked, whether in loading
// libarchive, in its decoder or in its own error texts, ends the same way.
TEST(ExhaustedMemory, UnpackingEndsWithTheMessageAndLeavesTheFiles) {
  if (k_address_sanitizer) GTEST_SKIP() << "an address-space limit cannot be used under AddressSanitizer";
  testing::TempDir dir;
  const std::string plain = dir.write("in.dat", listinfo_games(2000));
  for (const char* label : {"gz", "xz", "tar.gz"}) {
    const std::string packed = dir.file(std::string("in.") + label);
    ASSERT_TRUE(testing::pack(testing::packer(label), plain, packed));
  }
  ASSERT_TRUE(testing::shell("cd '" + dir.path() + "' && bsdtar -cJf in.tar.xz in.dat"));
  dir.write("out.dat", "the user's good file\n");
  const std::vector<std::string> before = listing(dir.path());
  for (const char* label : {"gz", "xz", "tar.gz", "tar.xz"}) {
    for (int limit = 20000; limit <= 90000; limit += 5000) {
      SCOPED_TRACE(std::string(label) + " under " + std::to_string(limit) + " KiB");
      testing::RunResult run = testing::run_shell(
          "ulimit -v " + std::to_string(limit) + " && exec \"$QUERN\" -o out.dat in." + label, dir.path());
      if (run.status == 0 && run.out.find("All done!") != std::string::npos) {
        testing::write_file(dir.file("out.dat"), "the user's good file\n");
        continue;  // it fitted
      }
      // the load or the writing may be where it runs out
      const std::string message = "Failed to allocate memory for dat\n";
      EXPECT_EQ(run.status, 1);
      EXPECT_TRUE(run.out.ends_with(message)) << run.out;
      EXPECT_EQ(run.out.find("Error"), std::string::npos) << run.out;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(read_file(dir.file("out.dat")), "the user's good file\n");
      EXPECT_EQ(listing(dir.path()), before);
    }
  }
}

}  // namespace
}  // namespace quern
