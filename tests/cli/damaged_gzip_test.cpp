// A gzip file whose members do not match their CRC-32 or length fails as
// damage, however well its deflate data decodes; intact members, one after
// another, read as their texts joined.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packing.h"
#include "test_support.h"

namespace quern {
namespace {

using testing::banner;
using testing::read_file;
using testing::run_quern;
using testing::shell;

// A python3 command that packs in.dat into name: level 0 stores the text
// as it is, so that a flipped byte still decodes and only the trailer can
// tell; "two" makes two members, of the first and the second half.
std::string make_gzip(const std::string& name, int level, bool two = false) {
  return "python3 -c \"import gzip, sys; d = open('in.dat', 'rb').read(); h = len(d) // 2; "
         "parts = [d[:h], d[h:]] if " + std::string(two ? "True" : "False") + " else [d]; "
         "open('" + name + "', 'wb').write(b''.join(gzip.compress(p, " + std::to_string(level) +
         ", mtime=0) for p in parts))\"";
}

// A python3 command that changes name: at is the offset (negative from the
// end), and the byte there is flipped, or the file is cut there.
std::string damage(const std::string& name, int at, bool cut = false) {
  const std::string change = cut ? "d = d[:" + std::to_string(at) + "]"
                                 : "d[" + std::to_string(at) + "] ^= 0x20";
  return "python3 -c \"d = bytearray(open('" + name + "', 'rb').read()); " + change + "; open('" + name +
         "', 'wb').write(d)\"";
}

std::string many_games() {
  std::string text;
  for (int i = 0; i < 2000; ++i) {
    text += "game (\n\tname g" + std::to_string(i) + "\n\tdescription \"G" + std::to_string(i) +
            "\"\n\trom ( name r.bin size 1 crc " + std::to_string(i + 1) + " )\n)\n\n";
  }
  return text;
}

TEST(DamagedGzip, EveryDamagedMemberFails) {
  struct Case {
    const char* label;
    std::string make;  // writes bad.gz from in.dat
  };
  const Case cases[] = {
      {"flipped byte in stored data", make_gzip("bad.gz", 0) + " && " + damage("bad.gz", 5000)},
      {"flipped byte in compressed data", make_gzip("bad.gz", 9) + " && " + damage("bad.gz", 3000)},
      {"flipped byte in the CRC", make_gzip("bad.gz", 9) + " && " + damage("bad.gz", -7)},
      {"flipped byte in the length", make_gzip("bad.gz", 9) + " && " + damage("bad.gz", -3)},
      {"trailer cut short", make_gzip("bad.gz", 9) + " && " + damage("bad.gz", -4, true)},
      {"trailer missing", make_gzip("bad.gz", 9) + " && " + damage("bad.gz", -8, true)},
      {"first of two members damaged in its data", make_gzip("bad.gz", 0, true) + " && " + damage("bad.gz", 100)},
      {"second of two members damaged in its CRC", make_gzip("bad.gz", 9, true) + " && " + damage("bad.gz", -7)},
      {"something else after the member", make_gzip("bad.gz", 9) + " && printf 'junk' >> bad.gz"},
      {"a tar of a stored text", "bsdtar -cf t.tar in.dat && python3 -c \"import gzip; "
                                 "open('bad.gz', 'wb').write(gzip.compress(open('t.tar', 'rb').read(), 0, mtime=0))\" && " +
                                     damage("bad.gz", 5000)},
  };
  testing::TempDir dir;
  dir.write("in.dat", many_games());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(shell("cd '" + dir.path() + "' && rm -f bad.gz && " + c.make));
    dir.write("out.txt", "kept");
    for (const std::string& script :
         {std::string("exec \"$QUERN\" -o out.txt bad.gz"), std::string("exec \"$QUERN\" -o out.txt /dev/stdin < bad.gz"),
          std::string("cat bad.gz | exec \"$QUERN\" -o out.txt in.dat /dev/stdin")}) {
      SCOPED_TRACE(script);
      testing::RunResult run = testing::run_shell(script, dir.path());
      EXPECT_EQ(run.status, 1);
      const size_t at = run.out.find("Error reading ");
      EXPECT_NE(at, std::string::npos) << run.out;
      if (at != std::string::npos) {
        const std::string said = run.out.substr(at);
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
      }
      EXPECT_EQ(run.out.find("All done"), std::string::npos);
      EXPECT_EQ(read_file(dir.file("out.txt")), "kept");
    }
  }
}

TEST(DamagedGzip, IntactMembersReadAsOneText) {
  testing::TempDir dir;
  dir.write("in.dat", many_games());
  ASSERT_TRUE(shell("cd '" + dir.path() + "' && " + make_gzip("two.gz", 9, true) + " && " +
                    make_gzip("stored.gz", 0, true) + " && { cat two.gz; head -c 600 /dev/zero; } > padded.gz"));
  testing::RunResult plain = run_quern({"-f", "listinfo", "-o", "out.txt", "in.dat"}, dir.path());
  ASSERT_EQ(plain.status, 0) << plain.out;
  const std::string written = read_file(dir.file("out.txt"));
  for (const char* name : {"two.gz", "stored.gz", "padded.gz"}) {
    SCOPED_TRACE(name);
    testing::RunResult run = run_quern({"-f", "listinfo", "-o", "out.txt", name}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(testing::replace_all(run.out, name, "in.dat"), plain.out);
    EXPECT_TRUE(read_file(dir.file("out.txt")) == written) << "the outputs differ";
  }
}

}  // namespace
}  // namespace quern
