// --help and --version are requests only as the first argument; anywhere else,
// or with more letters, the option parser treats them as it always has.
#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "test_support.h"

namespace quern {
namespace {

using testing::banner;
using testing::file_exists;
using testing::run_quern;

std::string usage() {
  Console out;
  print_usage(out);
  return out.text();
}

std::string help() {
  Console out;
  print_usage(out);
  print_help_more(out);
  return out.text();
}

// A long option is one complaint, not one per letter.
std::string long_option(std::string_view arg) {
  return "quern: long options such as " + std::string(arg) +
         " are not known; options are single letters, such as -o<file>\n";
}

TEST(HelpAndVersion, OnlyTheFirstArgumentAsksForThem) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
    const char* written;  // the one file the run leaves beside x.dat, if any
  };
  const std::string version = "Quern v1.0 beta (30 March 2000)\n";
  const std::string games = "0 (0 parents, 0 clones, 0 other)";
  const Case cases[] = {
      {"help alone", {"--help"}, 0, banner() + help(), "", nullptr},
      {"help before a datfile", {"--help", "x.dat"}, 0, banner() + help(), "", nullptr},
      {"version alone", {"--version"}, 0, version, "", nullptr},
      {"version before a command", {"--version", "-o", "out.dat", "x.dat"}, 0, version, "", nullptr},
      {"help after an option", {"-s", "--help", "x.dat"}, 1, banner() + usage(), long_option("--help"), nullptr},
      {"more letters than help", {"--helpx", "x.dat"}, 1, banner() + usage(), long_option("--helpx"), nullptr},
      // not read letter by letter, so -o does not take the rest as its output
      {"more letters than version", {"--versions", "x.dat"}, 1, banner() + usage(), long_option("--versions"),
       nullptr},
      {"a long option with a value", {"--output=x", "x.dat"}, 1, banner() + usage(), long_option("--output=x"),
       nullptr},
      {"version as the second datfile", {"x.dat", "--version"}, 1, banner() + "Error opening --version\n",
       "quern: --version: No such file or directory\n", nullptr},
      {"help after the end of the options", {"--", "--help"}, 1, banner() + "Error opening --help\n",
       "quern: --help: No such file or directory\n", nullptr},
      {"help as the value of -g", {"-g", "--help", "x.dat"}, 0,
       banner() + testing::summary("x.dat", "MAME Listinfo", games, 0) +
           "Writing quern.dat in MAME Listinfo format...\n\nAll done!\n",
       "quern: no game named --help in x.dat\n", "quern.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir dir;
    dir.write("x.dat", "game (\n\tname zed\n\tdescription \"Zed\"\n\trom ( name z.bin size 16 crc 0000abcd )\n)\n");
    testing::RunResult run = run_quern(c.args, dir.path());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    for (const char* name : {"quern.dat", "quern.log", "out.dat", "ns"}) {
      bool expected = c.written != nullptr && std::string_view(name) == c.written;
      EXPECT_EQ(file_exists(dir.file(name)), expected) << name;
    }
  }
}

}  // namespace
}  // namespace quern
