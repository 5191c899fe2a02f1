// The read-only column and line formats through the built quern: refused
// for conversion, compared with a Listinfo datfile of the same games.
#include <gtest/gtest.h>

#include "test_support.h"

namespace quern {
namespace {

using testing::banner;
using testing::data_path;
using testing::file_exists;
using testing::read_file;
using testing::run_quern;
using testing::summary;

TEST(ColumnReadersEndToEnd, SparcadeRomlistIsNeverIdentified) {
  testing::TempDir dir;
  dir.write("romlist.txt", read_file(data_path("sparcade_romlist_games.txt")));
  // A minimal Listinfo game, so that in the comparison below romlist.txt alone can cause the
  // failure.
  dir.write("li.dat", "game (\n\tname pacman\n)\n");
  testing::RunResult convert = run_quern({"romlist.txt"}, dir.path());
  EXPECT_EQ(convert.out, banner() + "Can't identify type for 'romlist.txt'\n");
  EXPECT_FALSE(file_exists(dir.file("quern.dat")));
  // li.dat comes first and is a valid datfile, yet no summary of it is expected between the banner
  // and the message. The unknown type of the second file has to be found before anything is
  // reported about the first.
  testing::RunResult compare = run_quern({"li.dat", "romlist.txt"}, dir.path());
  EXPECT_NE(compare.status, 0);
  EXPECT_EQ(compare.out, banner() + "Can't identify type for 'romlist.txt'\n");
  EXPECT_FALSE(file_exists(dir.file("quern.log")));
}

// The Listinfo side is built to give four differences: a ROM and a game that jff.txt lacks, a game
// that li.dat lacks, and a ROM whose size differs. A ROM without a size adds a warning but not a
// fifth difference.
TEST(ColumnReadersEndToEnd, JustForFunComparedWithListinfo) {
  testing::TempDir dir;
  dir.write("jff.txt", read_file(data_path("jff_games.txt")));
  // Four ROMs in pacman, three in galaxian and one in zaxxon make the 8 of the summary. The
  // one-byte extra.1 and the whole of zaxxon exist to be missing on the other side.
  dir.write("li.dat",
            "game (\n\tname pacman\n\tdescription \"Pac-Man\"\n"
            "\trom ( name pacman.6e size 2048 crc c1e6ab10 )\n"
            "\trom ( name pacman.6f size 4096 crc 1a6fb2d4 )\n"
            "\trom ( name namcopac.6h size 1024 crc bcdd1beb )\n"
            "\trom ( name 82s126 size 256 crc a9cc86bf )\n)\n\n"
            "game (\n\tname galaxian\n\tdescription \"Galaxian\"\n"
            "\trom ( name galmidw.u size 2048 crc 745e2d61 )\n"
            "\trom ( name galmidw.v size 2048 crc 9c999a40 )\n"
            "\trom ( name extra.1 size 1 crc e )\n)\n\n"
            "game (\n\tname zaxxon\n\tdescription \"Zaxxon\"\n\trom ( name z.1 size 1 crc 1 )\n)\n");
  testing::RunResult run = run_quern({"li.dat", "jff.txt"}, dir.path());
  // Finding differences is not a failure: the status is 0 here just as it is when the files agree.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner() + summary("li.dat", "MAME Listinfo", "3 (0 parents, 0 clones, 3 other)", 8) +
                         summary("jff.txt", "Just For Fun Text", "3 (0 parents, 0 clones, 3 other)", 7) +
                         "Warning: 1 ROMs in jff.txt don't specify their size.\n\n"
                         "Comparison complete. 4 differences reported in quern.log\n");
  // Lines are ordered by game name, whichever file the game came from. In a size difference the
  // first datfile's value stands first, so 4096 is from li.dat and 2048 from jff.txt. The CRC
  // written as e in li.dat is padded to eight digits. The warning seen on the console is repeated
  // before the total, set off by blank lines.
  EXPECT_EQ(read_file(dir.file("quern.log")),
            "galaxian: extra.1 [0000000e] missing in jff.txt\n"
            "pacman: pacman.6f has different sizes (4096 - 2048)\n"
            "scramble: **game** missing in li.dat\n"
            "zaxxon: **game** missing in jff.txt\n"
            "\n"
            "Warning: 1 ROMs in jff.txt don't specify their size.\n"
            "\n"
            "Total of 4 differences found.\n\n");
}

// Here the read-only format is the first datfile and -o names the log, so the console message and
// the file read back must both use diff.log instead of the default name.
TEST(ColumnReadersEndToEnd, RetrocadeComparedWithListinfo) {
  testing::TempDir dir;
  dir.write("retro.txt", read_file(data_path("retrocade_games.txt")));
  // Three, two and one ROMs give the 6 of the second summary.
  dir.write("li.dat",
            "game (\n\tname pacman\n\tdescription \"Pac-Man\"\n"
            "\trom ( name pacman.6e size 4096 crc c1e6ab10 )\n"
            "\trom ( name pacman.6f size 4096 crc 1a6fb2d4 )\n"
            "\trom ( name namcopac.6h size 4096 crc bcdd1beb )\n)\n\n"
            "game (\n\tname galaxian\n\tdescription \"Galaxian\"\n"
            "\trom ( name galmidw.u size 2048 crc 745e2d61 )\n"
            "\trom ( name galmidw.v size 2048 crc 9c999a40 )\n)\n\n"
            "game (\n\tname scramble\n\tdescription \"Scramble\"\n\trom ( name s1 size 2048 crc ea35ccaa )\n)\n");
  testing::RunResult run = run_quern({"-o", "diff.log", "retro.txt", "li.dat"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner() + summary("retro.txt", "Retrocade Romlist", "3 (0 parents, 0 clones, 3 other)", 5) +
                         summary("li.dat", "MAME Listinfo", "3 (0 parents, 0 clones, 3 other)", 6) +
                         "Comparison complete. 3 differences reported in diff.log\n");
  // ROMs are matched within their own game: li.dat has a pacman.6f, but under pacman, so the one
  // retro.txt lists under galaxian is still reported. That line carries no CRC in brackets, unlike
  // the two for ROMs that li.dat supplies. For scramble the game itself is found on both sides and
  // just its ROM is missing. With no warnings, the total follows the last difference directly.
  EXPECT_EQ(read_file(dir.file("diff.log")),
            "galaxian: galmidw.v [9c999a40] missing in retro.txt\n"
            "galaxian: pacman.6f missing in li.dat\n"
            "scramble: s1 [ea35ccaa] missing in retro.txt\n"
            "Total of 3 differences found.\n\n");
}

// The case without differences: names, sizes and CRCs in li.dat have to agree with the
// jas_games.txt fixture, so a change to either one breaks this test.
TEST(ColumnReadersEndToEnd, JasComparedWithTheSameListinfo) {
  testing::TempDir dir;
  dir.write("jas.txt", read_file(data_path("jas_games.txt")));
  // One, three and two ROMs, which must add up to the same 6 as in jas.txt.
  dir.write("li.dat",
            "game (\n\tname scramble\n\tdescription \"Scramble\"\n\trom ( name s1 size 4096 crc ea35ccaa )\n)\n\n"
            "game (\n\tname pacman\n\tdescription \"Pac-Man\"\n"
            "\trom ( name pacman.6f size 4096 crc 1a6fb2d4 )\n"
            "\trom ( name pacman.6e size 4096 crc c1e6ab10 )\n"
            "\trom ( name namcopac.6h size 4096 crc bcdd1beb )\n)\n\n"
            "game (\n\tname galaxian\n\tdescription \"Galaxian\"\n"
            "\trom ( name galmidw.u size 2048 crc 745e2d61 )\n"
            "\trom ( name 7l.bin size 2048 crc 9c999a40 )\n)\n");
  testing::RunResult run = run_quern({"jas.txt", "li.dat"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner() + summary("jas.txt", "JAS Romlist", "3 (0 parents, 0 clones, 3 other)", 6) +
                         summary("li.dat", "MAME Listinfo", "3 (0 parents, 0 clones, 3 other)", 6) +
                         "Comparison complete. No differences found.\n");
  // The log is written even when there is nothing to report, with this sentence in place of a
  // total.
  EXPECT_EQ(read_file(dir.file("quern.log")), "No differences found.\n\n");
}

// Sparcade RAT files carry alternative names, so the comparison matches ROMs
// by any of them and compares nothing but names and sizes.
TEST(ColumnReadersEndToEnd, SparcadeRatComparedWithListinfoByAlternativeNames) {
  testing::TempDir dir;
  dir.write("rat.txt", read_file(data_path("sparcade_rat_games.txt")));
  // pacman names puckman as its parent, so puckman has to be present although it has no ROMs; a
  // cloneof that points at no game ends the run with an error. That pair gives the 1 parent and 1
  // clone of the summary, with galaxian and scramble as the 2 others. The merge name x and the
  // cloneof must not show up as differences.
  dir.write("li.dat",
            "game (\n\tname pacman\n\tdescription \"Pac-Man\"\n\tcloneof puckman\n"
            "\trom ( name 6e.rom merge x size 4096 crc c1e6ab10 )\n"
            "\trom ( name 6h.bin size 4096 crc bcdd1beb )\n"
            "\trom ( name 6j.bin size 4096 crc 817d94e3 )\n)\n\n"
            "game (\n\tname puckman\n\tdescription \"PuckMan\"\n)\n\n"
            "game (\n\tname galaxian\n\tdescription \"Galaxian\"\n\trom ( name u size 2048 crc 745e2d61 )\n)\n\n"
            "game (\n\tname scramble\n\tdescription \"Scramble\"\n"
            "\trom ( name s1.rom size 2048 crc ea35ccaa )\n"
            "\trom ( name s4.b size 2048 crc 2e2cd8c7 )\n)\n");
  testing::RunResult run = run_quern({"li.dat", "rat.txt"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner() + summary("li.dat", "MAME Listinfo", "4 (1 parents, 1 clones, 2 other)", 6) +
                         summary("rat.txt", "Sparcade RAT File", "3 (0 parents, 0 clones, 3 other)", 6) +
                         "Comparison complete. 6 differences reported in quern.log\n");
  // Game names are compared with their case, so Galaxian and galaxian count as two missing games,
  // and the capital sorts first. For pacman, 6e.rom and 6h.bin find their partners and only 6j.bin
  // is left over.
  EXPECT_EQ(read_file(dir.file("quern.log")),
            "Galaxian: **game** missing in li.dat\n"
            "galaxian: **game** missing in rat.txt\n"
            "pacman: 6j.bin [817d94e3] missing in rat.txt\n"
            "puckman: **game** missing in rat.txt\n"
            "scramble: s4.b [2e2cd8c7] missing in rat.txt\n"
            "scramble: s3.b missing in li.dat\n"
            "Total of 6 differences found.\n\n");
}

}  // namespace
}  // namespace quern
