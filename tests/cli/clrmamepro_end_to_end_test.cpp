// Runs the built quern on ClrMamePro Listinfo datfiles: the output chosen,
// the header kept with -g, comparisons that see hashes, status and disks,
// XML texts that cannot break the Listinfo written, and the real datfiles
// converted to Listinfo and to Logiqx XML and back.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace quern {
namespace {

using testing::read_file;
using testing::run_quern;
using testing::run_shell;

// The shared input of these tests, with p as parent and c as its clone. Each part serves a check:
// p.bin carries both MD5 and SHA1, n.bin has no CRC and is marked nodump, hd is a disk, and
// forcemerging is a header setting that must survive. The hash aaaa stands in both games, so an
// edit of the first one leaves the clone as it was.
const std::string k_list =
    "clrmamepro (\n"
    "\tname \"Family\"\n"
    "\tdescription \"A family\"\n"
    "\tforcemerging split\n"
    ")\n"
    "\n"
    "game (\n"
    "\tname p\n"
    "\tdescription \"Parent\"\n"
    "\tyear 1990\n"
    "\tmanufacturer \"Maker\"\n"
    "\trom ( name p.bin size 16 crc 0000abcd md5 0123 sha1 aaaa )\n"
    "\trom ( name n.bin size 8 flags nodump )\n"
    "\tdisk ( name hd sha1 dddd )\n"
    ")\n"
    "\n"
    "game (\n"
    "\tname c\n"
    "\tdescription \"Clone\"\n"
    "\tcloneof p\n"
    "\tromof p\n"
    "\trom ( name p.bin merge p.bin size 16 crc 0000abcd sha1 aaaa )\n"
    ")\n";

// The text of the log after a comparison of first and second in dir.
std::string compared(const testing::TempDir& dir, const std::string& first, const std::string& second) {
  // Every call writes the same file, log, in dir. The callers compare the whole text, so lines
  // left over from an earlier comparison would make them fail. Differences found do not change the
  // exit status, which stays 0.
  testing::RunResult run = run_quern({"-o", "log", first, second}, dir.path());
  EXPECT_EQ(run.status, 0) << run.out;
  return read_file(dir.file("log"));
}

// Changes the first occurrence and leaves the later ones. A text without from comes back
// unchanged, so a misspelt from shows up as a difference missing from the expected log.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Reads the chosen format from the console rather than from the file written. Without -o the
// output is quern.dat, and the input type must be reported as ClrMamePro Listinfo in each case.
TEST(ClrMameProEndToEnd, OutputFormatChoice) {
  testing::TempDir dir;
  dir.write("list.dat", k_list);
  struct Case {
    const char* label;
    std::vector<std::string> args;
    const char* format;
  };
  // The same input goes to RomCenter when nothing is asked for, but -g alone turns the output to
  // Listinfo without any -f.
  const Case cases[] = {
      {"RomCenter by default", {"list.dat"}, "RomCenter"},
      {"-g keeps Listinfo", {"-g", "p", "list.dat"}, "MAME Listinfo"},
      {"-f XML", {"-f", "XML", "list.dat"}, "Logiqx XML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::RunResult run = run_quern(c.args, dir.path());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Type:      ClrMamePro Listinfo\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(std::string("Writing quern.dat in ") + c.format + " format...\n"), std::string::npos)
        << run.out;
    // The cases share one folder, so the default output is removed to let each run start without
    // it.
    std::filesystem::remove(dir.file("quern.dat"));
  }
}

// Selecting the clone drops p but leaves the cloneof and romof lines that name it. The header is
// written in full, and the setting read as a bare split comes out in quotes.
TEST(ClrMameProEndToEnd, GameFilterKeepsTheHeader) {
  testing::TempDir dir;
  dir.write("list.dat", k_list);
  testing::RunResult run = run_quern({"-g", "c", "-o", "c.dat", "list.dat"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(read_file(dir.file("c.dat")),
            "clrmamepro (\n\tname \"Family\"\n\tdescription \"A family\"\n\tforcemerging \"split\"\n)\n\n"
            "game (\n\tname c\n\tdescription \"Clone\"\n\tcloneof p\n\tromof p\n"
            "\trom ( name p.bin merge p.bin size 16 crc 0000abcd sha1 aaaa )\n)\n\n");
}

// Edits copies of the list and expects one line for each changed property. The clone's p.bin is
// not edited, so no line may name c.
TEST(ClrMameProEndToEnd, ComparisonSeesHashesStatusAndDisks) {
  testing::TempDir dir;
  dir.write("list.dat", k_list);
  dir.write("sha1.dat", replaced(k_list, "md5 0123 sha1 aaaa", "md5 0123 sha1 bbbb"));
  // Three edits in one copy: another MD5 for p.bin, no status for n.bin, another SHA1 for hd. A
  // ROM without a status counts as good, hence "nodump - good". The lines come with n.bin before
  // p.bin although the list has them the other way round, and the disk follows the ROMs.
  dir.write("other.dat", replaced(replaced(replaced(k_list, "md5 0123", "md5 4567"), "flags nodump", ""),
                                  "disk ( name hd sha1 dddd )", "disk ( name hd sha1 eeee )"));
  EXPECT_EQ(compared(dir, "list.dat", "list.dat"), "No differences found.\n\n");
  EXPECT_EQ(compared(dir, "list.dat", "sha1.dat"),
            "p: p.bin has different SHA1s (aaaa - bbbb)\nTotal of 1 differences found.\n\n");
  EXPECT_EQ(compared(dir, "list.dat", "other.dat"),
            "p: n.bin has different status (nodump - good)\n"
            "p: p.bin has different MD5s (0123 - 4567)\n"
            "p: disk hd has different SHA1s (dddd - eeee)\n"
            "Total of 3 differences found.\n\n");
}

// The XML is made by the program from the same list, so the first comparison shows that hashes,
// status and disk all survive the conversion. The second edits that XML and expects the
// differences to be seen across the two formats.
TEST(ClrMameProEndToEnd, ComparedWithXmlAsTwoXmlListsAre) {
  testing::TempDir dir;
  dir.write("list.dat", k_list);
  // Must succeed before going on, since list.xml is both compared and edited below.
  ASSERT_EQ(run_quern({"-f", "XML", "-o", "list.xml", "list.dat"}, dir.path()).status, 0);
  EXPECT_EQ(compared(dir, "list.dat", "list.xml"), "No differences found.\n\n");
  // The first sha1="aaaa" in the XML belongs to p, which is written before c, so the clone keeps
  // its hash and two differences result.
  testing::write_file(dir.file("list.xml"),
                      replaced(replaced(read_file(dir.file("list.xml")), "sha1=\"aaaa\"", "sha1=\"cccc\""),
                               " status=\"nodump\"", " status=\"baddump\""));
  EXPECT_EQ(compared(dir, "list.dat", "list.xml"),
            "p: n.bin has different status (nodump - baddump)\n"
            "p: p.bin has different SHA1s (aaaa - cccc)\n"
            "Total of 2 differences found.\n\n");
}

// The two ROMs with hashes are p.bin in p and p.bin in c; n.bin has none and is counted under
// nodump instead. Information lost this way is a warning, so the status is still 0.
TEST(ClrMameProEndToEnd, RomCenterOutputCountsWhatItCannotHold) {
  testing::TempDir dir;
  dir.write("list.dat", k_list);
  testing::RunResult run = run_quern({"-o", "out.rc", "list.dat"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string cannot = "   This information cannot be represented in RomCenter datafiles.\n";
  EXPECT_NE(run.out.find("\nWarnings:\n\n1) 2 ROMs have SHA1 or MD5 hashes.\n" + cannot +
                         "2) 1 ROMs are marked nodump.\n" + cannot + "3) 1 disks were listed in the original file.\n" +
                         cannot + "\nAll done!\n"),
            std::string::npos)
      << run.out;
}

// The XML parser turns each &#10; into a line break. Written out as they are, these would end the
// description line, close game g and begin a game evil with a ROM of its own. The description
// holds five breaks but counts as one text in the warning. Reading the output back must give one
// game, with each break turned into a space and the tabs kept.
TEST(ClrMameProEndToEnd, XmlTextCannotInjectGamesIntoListinfo) {
  testing::TempDir dir;
  dir.write("in.xml",
            "<?xml version=\"1.0\"?>\n<datafile>\n"
            "<game name=\"g\"><description>Title&#10;)&#10;game (&#10;\tname evil&#10;"
            "\trom ( name injected size 1 crc 1 )&#10;</description><rom name=\"a\" size=\"1\" crc=\"00000001\"/>"
            "</game>\n</datafile>\n");
  testing::RunResult run = run_quern({"-f", "LISTINFO", "-o", "out.dat", "in.xml"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("\nWarnings:\n\n1) 1 texts held characters that Listinfo cannot represent; they were "
                         "replaced.\n\nAll done!\n"),
            std::string::npos)
      << run.out;
  testing::Loaded back = testing::load_file(dir.file("out.dat"));
  ASSERT_EQ(back.result, 0) << back.messages;
  EXPECT_EQ(back.dat.format->description, "ClrMamePro Listinfo");
  EXPECT_EQ(testing::dump_dat(back.dat),
            "game g|Title ) game ( \tname evil \trom ( name injected size 1 crc 1 ) ||||0\n"
            "  rom a||1|00000001\n");
}

// Every real datfile that can be converted: to Listinfo and back, and to
// Logiqx XML and back, a comparison with the original finds nothing, and
// the Logiqx XML of the original and of the Listinfo written is the same.
// The copies keep the original's file name, which a header may come from.
TEST(ClrMameProEndToEnd, RealDatfilesRoundTrip) {
  // The script puts *.dat directly after this path, so it has to end in a slash, and it stands
  // between single quotes in the shell.
  const std::string folder = testing::realdat_path("");
  if (folder.empty()) GTEST_SKIP() << testing::realdat_missing("the folder");
  testing::TempDir dir;
  // A datfile is passed over when its conversion fails with output that mentions "identify" or
  // "sufficient"; any other failure stops the loop with status 1. The XML files are compared byte
  // by byte, while the logs must hold the line that reports no differences. The scratch files
  // original.xml, listinfo.xml, again.xml and log are overwritten for each datfile.
  testing::RunResult run = run_shell(
      "set -u; mkdir li xml; checked=0\n"
      "for path in '" + folder + "'*.dat; do\n"
      "  name=${path##*/}\n"
      "  \"$QUERN\" -f LISTINFO -o li/$name \"$path\" >out 2>&1 || { grep -q 'identify\\|sufficient' out && continue;"
      " echo \"$name: not converted\"; cat out; exit 1; }\n"
      "  \"$QUERN\" -f XML -o xml/$name \"$path\" >/dev/null || exit 1\n"
      "  \"$QUERN\" -f XML -o original.xml \"$path\" >/dev/null || exit 1\n"
      "  \"$QUERN\" -f XML -o listinfo.xml li/$name >/dev/null || exit 1\n"
      "  \"$QUERN\" -f XML -o again.xml xml/$name >/dev/null || exit 1\n"
      "  cmp -s original.xml listinfo.xml || { echo \"$name: Listinfo gives other XML\"; exit 1; }\n"
      "  cmp -s original.xml again.xml || { echo \"$name: XML gives other XML\"; exit 1; }\n"
      "  for copy in li xml; do\n"
      "    \"$QUERN\" -o log \"$path\" $copy/$name >/dev/null || exit 1\n"
      "    grep -qx 'No differences found.' log || { echo \"$name: $copy differs\"; head log; exit 1; }\n"
      "  done\n"
      "  checked=$((checked + 1))\n"
      "done\n"
      "echo \"$checked checked\"\n",
      dir.path());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find(" checked\n"), std::string::npos) << run.out;
  // If every datfile was passed over, nothing was tested, and that must not count as a success.
  EXPECT_NE(run.out, "0 checked\n");
}

}  // namespace
}  // namespace quern
