// Running out of memory ends a run with the program's own message and
// status 1, and leaves the files as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace quern
