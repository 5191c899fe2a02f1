/*
 * A temporary tree of folders, files and symbolic links is built on disk, and output_within_folder
 * is asked whether an output path would fall inside a given folder. The answer must hold for
 * outputs that do not exist yet, for paths through links and dots, and for paths relative to the
 * working folder.
 */
#include "scan/within_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace quern {
namespace {

TEST(OutputWithinFolder, RefusesWhatWouldLandInsideTheFolder) {
  testing::TempDir dir;
  const std::string roms = dir.file("roms");
  ASSERT_EQ(mkdir(roms.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((roms + "/game").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("roms2").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("elsewhere").c_str(), 0755), 0);
  // A relative link target is read from the folder holding the link, so this leads to roms/game
  // wherever the test runs.
  ASSERT_EQ(symlink("roms/game", dir.file("into").c_str()), 0);
  // new.dat is never made, but writing through the link would create it inside roms, so the answer
  // has to come from where the link points.
  ASSERT_EQ(symlink((roms + "/new.dat").c_str(), dir.file("dangling.dat").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), (roms + "/out").c_str()), 0);
  dir.write("roms/game/old.dat", "x");
  ASSERT_EQ(symlink(dir.file("roms/game/old.dat").c_str(), dir.file("to-old.dat").c_str()), 0);
  struct Case {
    const char* label;
    std::string output;
    bool within;
  };
  // Being inside by name or by link target is enough: roms/out/x.dat counts as within although it
  // lands in elsewhere. roms2 begins with the text "roms", so comparing bare string prefixes would
  // wrongly accept it.
  const Case cases[] = {
      {"a new file in the folder", roms + "/quern.dat", true},
      {"a file in a game's folder", roms + "/game/old.dat", true},
      {"a new file deep below", roms + "/game/x.dat", true},
      {"through a dotted path", dir.file("roms2/../roms/x.dat"), true},
      {"through a link to a folder inside", dir.file("into/x.dat"), true},
      {"a link to a file inside", dir.file("to-old.dat"), true},
      {"a dangling link into the folder", dir.file("dangling.dat"), true},
      {"a link inside that leads out", roms + "/out/x.dat", true},
      {"beside the folder", dir.file("quern.dat"), false},
      {"a folder whose name starts alike", dir.file("roms2/x.dat"), false},
      {"elsewhere", dir.file("elsewhere/x.dat"), false},
      {"the folder itself", roms, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(output_within_folder(c.output, roms), c.within);
  }
}

TEST(OutputWithinFolder, ARelativeOutputIsTakenFromTheWorkingFolder) {
  testing::TempDir dir;
  ASSERT_EQ(mkdir(dir.file("roms").c_str(), 0755), 0);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.file("roms").c_str()), 0);
  // The answers are stored and checked only after the return to the old folder. The working folder
  // belongs to the whole process, and later tests would otherwise start in a folder that has been
  // removed.
  const bool inside = output_within_folder("quern.dat", dir.file("roms"));
  const bool beside = output_within_folder("../quern.dat", ".");
  const bool same = output_within_folder("./quern.dat", ".");
  ASSERT_EQ(chdir(here), 0);
  EXPECT_TRUE(inside);
  EXPECT_FALSE(beside);
  EXPECT_TRUE(same);
}

}  // namespace
}  // namespace quern
