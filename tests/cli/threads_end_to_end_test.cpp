// One thread or several, a run writes the same bytes and the same messages.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace quern {
namespace {

// Thousands of games of every kind the writers count something for: clones,
// ROMs without a size, merges under other names, samples, a resource, a
// text XML cannot hold, games without ROMs and a game of many ROMs.
std::string many_games() {
  // The resource is named by the romof line of the games whose number divides by 11.
  std::string text = "resource (\n\tname neogeo\n\tdescription \"Neo-Geo\"\n"
                     "\trom ( name sp-s2.sp1 size 131072 crc 9036d879 )\n)\n";
  for (int i = 0; i < 6000; ++i) {
    const std::string name = "g" + std::to_string(i);
    // Games come in families of four: g7 is a clone of g4, since 7 - 7 % 4 is 4, and g4 itself is
    // a parent.
    const bool clone = i % 4 != 0;
    const std::string parent = "g" + std::to_string(i - i % 4);
    text += "game (\n\tname " + name + "\n\tdescription \"Game " + std::to_string(i) +
            (i % 97 == 0 ? " \x01" : "") + "\"\n\tyear 19" + std::to_string(80 + i % 20) + "\n";
    if (clone) text += "\tcloneof " + parent + "\n\tromof " + parent + "\n";
    // A clone can get two romof lines: g11 names g8 first and then neogeo.
    if (i % 11 == 0) text += "\tromof neogeo\n";
    // Game 3001 alone has 5000 ROMs; the others have 0 to 8, and those whose number divides by 9
    // have none.
    const int roms = i == 3001 ? 5000 : i % 9;
    for (int r = 0; r < roms; ++r) {
      text += "\trom ( name " + name + "_" + std::to_string(r) + ".bin ";
      // In a clone, ROM 0 merges with the parent's ROM 0, while ROM 3 merges with x, a name no
      // game holds.
      if (clone && r % 3 == 0) text += "merge " + (r % 2 == 0 ? parent + "_" + std::to_string(r) + ".bin" : std::string("x")) + " ";
      if ((i + r) % 13 != 0) text += "size " + std::to_string(1024 << (r % 6)) + " ";
      // The sum stays between 10000000 and 99999999, so the decimal text is always eight digits
      // and reads as a CRC.
      text += "crc " + std::to_string(10000000 + i * 10 + r) + " )\n";
    }
    if (i % 17 == 0) text += "\tsampleof " + name + "\n\tsample s" + std::to_string(i) + "\n";
    text += ")\n";
  }
  return text;
}

TEST(Threads, EveryOutputIsTheSameWithOneThreadOrSeveral) {
  testing::TempDir dir;
  dir.write("many.dat", many_games());
  ASSERT_EQ(testing::run_quern({"-f", "ROMCENTER", "-o", "many.rc", "many.dat"}, dir.path()).status, 0);
  const char* runs[] = {
      "-f ROMCENTER -o OUT many.dat", "-f LISTINFO -o OUT many.dat", "-f XML -o OUT many.dat",
      "-s -f LISTINFO -o OUT many.dat", "-s -f ROMCENTER -o OUT many.dat", "-f LISTINFO -o OUT many.rc",
      "-f XML -o OUT many.rc",         "-c -f ROMCENTER -o OUT many.dat",
  };
  for (const char* run : runs) {
    SCOPED_TRACE(run);
    std::string first_file;
    std::string first_out;
    for (const char* threads : {"1", "2", "3", "8"}) {
      SCOPED_TRACE(threads);
      std::string args = run;
      // Each thread count writes a file of its own, out1 to out8, so no run can pass on the bytes
      // another one left.
      args.replace(args.find("OUT"), 3, std::string("out") + threads);
      const testing::RunResult result =
          testing::run_shell(std::string("QUERN_THREADS=") + threads + " exec \"$QUERN\" " + args, dir.path());
      EXPECT_EQ(result.status, 0);
      std::string out = result.out;
      // The console text names the output file, so that name is turned back into OUT before texts
      // of different thread counts are compared.
      out.replace(out.find(std::string("out") + threads), 3 + std::string(threads).size(), "OUT");
      const std::string file = testing::read_file(dir.file(std::string("out") + threads));
      // The run with one thread comes first and sets what the others are held to.
      if (first_file.empty()) {
        first_file = file;
        first_out = out;
        EXPECT_GT(file.size(), size_t{1} << 20);
      } else {
        // A plain comparison keeps a failure from printing megabytes of both files.
        EXPECT_TRUE(file == first_file);
        EXPECT_EQ(out, first_out);
      }
    }
  }
}

}  // namespace
}  // namespace quern
