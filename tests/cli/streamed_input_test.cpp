// Datfiles read through a pipe, a FIFO or a /dev/fd path: every run must
// give exactly what the same bytes give in a file. Small files matter most
// here: their whole text fits in the first read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "packing.h"
#include "test_support.h"

namespace quern {
namespace {

using testing::file_exists;
using testing::read_file;
using testing::replace_all;

const char* k_logiqx =
    "<?xml version=\"1.0\"?>\n<datafile>\n\t<header>\n\t\t<name>Family</name>\n\t</header>\n"
    "\t<game name=\"p\">\n\t\t<description>Parent</description>\n"
    "\t\t<rom name=\"p.bin\" size=\"16\" crc=\"0000abcd\"/>\n\t</game>\n"
    "\t<game name=\"c\" cloneof=\"p\" romof=\"p\">\n\t\t<description>Clone</description>\n"
    "\t\t<rom name=\"p.bin\" merge=\"p.bin\" size=\"16\" crc=\"0000abcd\"/>\n\t</game>\n"
    "</datafile>\n";

struct Outcome {
  int status = -1;
  std::string out;
  std::string written;  // "(none)" when nothing was written
};

// A way of handing the datfile over that is not a regular file: the shell
// text that starts quern, with {src} for the fixture's path and the path
// quern is given for it.
struct Stream {
  const char* label;
  const char* script;
  const char* path;
};

const Stream k_streams[] = {
    {"pipe on standard input", "cat {src} | exec \"$QUERN\" {args}", "/dev/stdin"},
    {"pipe on another descriptor", "cat {src} | exec \"$QUERN\" {args} 3<&0 </dev/null", "/dev/fd/3"},
    {"FIFO", "rm -f fifo && mkfifo fifo && { cat {src} >fifo & } && exec \"$QUERN\" {args}", "fifo"},
};

Outcome run_script(const testing::TempDir& dir, const std::string& script) {
  std::filesystem::remove(dir.file("out.txt"));
  testing::RunResult run = testing::run_shell(script, dir.path());
  Outcome outcome{run.status, run.out, "(none)"};
  if (file_exists(dir.file("out.txt"))) outcome.written = read_file(dir.file("out.txt"));
  return outcome;
}

TEST(StreamedInput, ReadsLikeTheSameBytesInAFile) {
  testing::TempDir dir;
  const std::string partner = testing::data_path("compare_second.dat");
  struct Fixture {
    const char* label;
    std::string path;
    const char* game;  // for -g
  };
  const Fixture fixtures[] = {
      {"Listinfo", testing::data_path("compare_first.dat"), "pacman"},
      {"RomCenter", testing::data_path("romcenter_games.dat"), "pacman"},
      {"Logiqx XML", dir.write("family.xml", k_logiqx), "p"},
  };
  struct Run {
    const char* label;
    std::string args;  // {dat} is the datfile
  };
  const Run runs[] = {
      {"conversion", "-o out.txt {dat}"},
      {"conversion to Listinfo", "-f listinfo -o out.txt {dat}"},
      {"one game and its clones", "-g {game} -c -o out.txt {dat}"},
      {"first side of a comparison", "-o out.txt {dat} " + partner},
      {"second side of a comparison", "-o out.txt " + partner + " {dat}"},
  };
  for (const Fixture& fixture : fixtures) {
    for (const Run& run : runs) {
      const std::string args = replace_all(run.args, "{game}", fixture.game);
      const Outcome from_file =
          run_script(dir, "exec \"$QUERN\" " + replace_all(args, "{dat}", fixture.path));
      ASSERT_EQ(from_file.status, 0) << fixture.label << ", " << run.label << ":\n" << from_file.out;
      ASSERT_NE(from_file.written, "(none)") << fixture.label << ", " << run.label;
      for (const Stream& stream : k_streams) {
        SCOPED_TRACE(std::string(fixture.label) + ", " + run.label + ", " + stream.label);
        std::string script = replace_all(stream.script, "{args}", replace_all(args, "{dat}", stream.path));
        script = replace_all(script, "{src}", fixture.path);
        Outcome streamed = run_script(dir, script);
        streamed.out = replace_all(streamed.out, stream.path, fixture.path);
        streamed.written = replace_all(streamed.written, stream.path, fixture.path);
        EXPECT_EQ(streamed.status, from_file.status);
        EXPECT_EQ(streamed.out, from_file.out);
        EXPECT_EQ(streamed.written, from_file.written);
      }
    }
  }
}

// One game in a few bytes: the whole file is what the packing check peeks at.
TEST(StreamedInput, AOneGameFileThroughAPipe) {
  testing::TempDir dir;
  const std::string game = "game (\n\tname a\n\tdescription \"A\"\n)\n";
  dir.write("one.dat", game);
  testing::RunResult run =
      testing::run_shell("cat one.dat | exec \"$QUERN\" -f listinfo -o out.txt /dev/stdin", dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Games:     1 (0 parents, 0 clones, 1 other)"), std::string::npos) << run.out;
  EXPECT_EQ(read_file(dir.file("out.txt")), game + "\n");
}

}  // namespace
}  // namespace quern
