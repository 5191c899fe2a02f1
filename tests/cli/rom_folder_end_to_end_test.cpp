// Runs the built quern on folders of ROMs made by the tests: a comparison
// with a list finds exactly the differences planted in it, an output inside
// the folder is refused, and the result does not depend on the order in
// which the files were made.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "packing.h"
#include "test_support.h"

namespace quern {
namespace {

using testing::banner;
using testing::file_exists;
using testing::listing;
using testing::read_file;
using testing::run_quern;
using testing::shell;

const std::string k_abc = "abc";
const std::string k_abc_md5 = "900150983cd24fb0d6963f7d28e17f72";
const std::string k_abc_sha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
const std::string k_fox = "The quick brown fox jumps over the lazy dog";
const std::string k_fox_sha1 = "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12";

std::string chd_v5(char fill) {
  std::string bytes(124, '\0');
  bytes.replace(0, 8, "MComprHD");
  bytes[15] = 5;
  for (size_t i = 84; i < 104; ++i) bytes[i] = fill;
  return bytes;
}

// pacman (a folder with a disk), galaga (a zip) and extra, a game the list lacks.
void make_collection(const testing::TempDir& dir) {
  std::filesystem::create_directories(dir.file("roms/pacman"));
  std::filesystem::create_directories(dir.file("roms/extra"));
  std::filesystem::create_directories(dir.file("src"));
  dir.write("roms/pacman/a.bin", k_abc);
  dir.write("roms/pacman/b.bin", k_fox);
  dir.write("roms/pacman/disk.chd", chd_v5('\x11'));
  dir.write("roms/extra/x.bin", k_abc);
  dir.write("src/abc.bin", k_abc);
  ASSERT_TRUE(shell("cd '" + dir.file("src") + "' && bsdtar --format zip -cf '" + dir.file("roms/galaga.zip") +
                    "' abc.bin"));
}

// The list, with its planted differences: b.bin's SHA1, c.bin that the
// collection lacks, the disk's SHA1, galaga's size, a game only the list
// has; a nodump ROM the collection cannot have, and an MD5 in upper case,
// which are none.
const std::string k_list =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
    "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
    "<datafile>\n"
    "\t<game name=\"galaga\">\n\t\t<description>Galaga</description>\n"
    "\t\t<rom name=\"abc.bin\" size=\"4\" crc=\"352441c2\" md5=\"900150983CD24FB0D6963F7D28E17F72\"/>\n"
    "\t</game>\n"
    "\t<game name=\"missing\">\n\t\t<description>Missing</description>\n"
    "\t\t<rom name=\"m.bin\" size=\"1\" crc=\"00000001\"/>\n"
    "\t</game>\n"
    "\t<game name=\"pacman\">\n\t\t<description>Pac-Man</description>\n"
    "\t\t<rom name=\"a.bin\" size=\"3\" crc=\"352441c2\" md5=\"" + k_abc_md5 + "\" sha1=\"" + k_abc_sha1 + "\"/>\n"
    "\t\t<rom name=\"b.bin\" size=\"43\" crc=\"414fa339\" sha1=\"2fd4e1c67a2d28fced849ee1bb76e7391b93eb13\"/>\n"
    "\t\t<rom name=\"c.bin\" size=\"8\" crc=\"12345678\"/>\n"
    "\t\t<rom name=\"n.bin\" size=\"8\" status=\"nodump\"/>\n"
    "\t\t<disk name=\"disk\" sha1=\"2222222222222222222222222222222222222222\"/>\n"
    "\t</game>\n"
    "</datafile>\n";

TEST(RomFolderEndToEnd, AComparisonWithAListFindsExactlyThePlantedDifferences) {
  testing::TempDir dir;
  make_collection(dir);
  dir.write("list.xml", k_list);
  testing::RunResult run = run_quern({"-o", "audit.log", "roms", "list.xml"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(read_file(dir.file("audit.log")),
            "extra: **game** missing in list.xml\n"
            "galaga: abc.bin has different sizes (3 - 4)\n"
            "missing: **game** missing in roms\n"
            "pacman: b.bin has different SHA1s (" + k_fox_sha1 + " - 2fd4e1c67a2d28fced849ee1bb76e7391b93eb13)\n"
            "pacman: c.bin [12345678] missing in roms\n"
            "pacman: disk disk has different SHA1s (1111111111111111111111111111111111111111 - "
            "2222222222222222222222222222222222222222)\n"
            "Total of 6 differences found.\n\n");
  EXPECT_EQ(run.out, banner() + testing::summary("roms", "ROM folder", "3 (0 parents, 0 clones, 3 other)", 4) +
                         testing::summary("list.xml", "Logiqx XML", "3 (0 parents, 0 clones, 3 other)", 6) +
                         "Comparison complete. 6 differences reported in audit.log\n");
  EXPECT_EQ(run.err, "");  // no progress when standard error is not a terminal
}

// The same list in another order of sides: the nodump ROM stays unreported.
TEST(RomFolderEndToEnd, ANodumpRomIsNotMissingFromAFolderWhicheverSideItIs) {
  testing::TempDir dir;
  make_collection(dir);
  dir.write("list.xml", k_list);
  testing::RunResult run = run_quern({"-g", "pacman", "-o", "audit.log", "list.xml", "roms"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(read_file(dir.file("audit.log")),
            "pacman: b.bin has different SHA1s (2fd4e1c67a2d28fced849ee1bb76e7391b93eb13 - " + k_fox_sha1 + ")\n"
            "pacman: c.bin [12345678] missing in roms\n"
            "pacman: disk disk has different SHA1s (2222222222222222222222222222222222222222 - "
            "1111111111111111111111111111111111111111)\n"
            "Total of 3 differences found.\n\n");
}

TEST(RomFolderEndToEnd, AnOutputInsideTheFolderIsRefusedAndNothingThereIsWritten) {
  testing::TempDir dir;
  make_collection(dir);
  dir.write("list.xml", k_list);
  dir.write("roms/old.dat", "kept");
  const std::vector<std::string> before = listing(dir.file("roms"));
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string refused;
  };
  const Case cases[] = {
      {"a conversion", {"-o", "roms/quern.dat", "roms"}, "roms/quern.dat"},
      {"a conversion into a game's folder", {"-f", "XML", "-o", "roms/pacman/x.xml", "roms"}, "roms/pacman/x.xml"},
      {"appending to a file there", {"-a", "roms/old.dat", "roms"}, "roms/old.dat"},
      {"a comparison's log", {"-o", "roms/audit.log", "roms", "list.xml"}, "roms/audit.log"},
      {"the log of a folder named second", {"-o", "roms/audit.log", "list.xml", "roms"}, "roms/audit.log"},
      {"through a dotted path", {"-o", "./roms/../roms/quern.dat", "roms"}, "./roms/../roms/quern.dat"},
      {"a comparison's fixdat", {"-o", "audit.log", "-m", "roms/fix.xml", "roms", "list.xml"}, "roms/fix.xml"},
      {"a comparison's report", {"-o", "audit.log", "-j", "roms/r.json", "list.xml", "roms"}, "roms/r.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::RunResult run = run_quern(c.args, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner() + "Error opening " + c.refused + "\n");
    EXPECT_EQ(run.err, "quern: " + c.refused + ": it lies inside the ROM folder roms, which is scanned and never written\n");
    EXPECT_EQ(listing(dir.file("roms")), before);
    EXPECT_EQ(read_file(dir.file("roms/old.dat")), "kept");
    EXPECT_FALSE(file_exists(dir.file("audit.log")));
  }
  testing::RunResult beside = run_quern({"-o", "quern.dat", "roms"}, dir.path());
  EXPECT_EQ(beside.status, 0) << beside.out;
  EXPECT_TRUE(file_exists(dir.file("quern.dat")));
}

// A folder of its own, on a memory file system when there is one: there a
// folder lists its names in the order they were made, where ext4 lists
// them in the order of their hashes whatever that order was.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/quern-test-XXXXXX"
                                                                    : m_fallback.file("scratch-XXXXXX");
    if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  std::string file(const std::string& name) const { return m_path + "/" + name; }
  const std::string& path() const { return m_path; }

 private:
  testing::TempDir m_fallback;
  std::string m_path;
};

// The same files, made in two opposite orders: the same datfile, byte for byte.
TEST(RomFolderEndToEnd, TheResultDoesNotDependOnTheOrderFilesWereMadeIn) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"b/z.bin", k_abc}, {"b/a.bin", k_fox}, {"b/m/k.bin", k_abc}, {"a/q.bin", k_fox}, {"c.bin", k_abc},
      {"Z.rom", k_fox},   {"b/B.bin", k_abc}, {"a/p/o/n.bin", k_fox}, {"y/1", k_abc},  {"x.zip", k_fox},
  };
  std::string outputs[2];
  for (int pass = 0; pass < 2; ++pass) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    for (size_t k = 0; k < files.size(); ++k) {
      const auto& [name, bytes] = files[pass == 0 ? k : files.size() - 1 - k];
      std::filesystem::create_directories(std::filesystem::path(dir.file("roms/" + name)).parent_path());
      testing::write_file(dir.file("roms/" + name), bytes);
    }
    testing::RunResult run = run_quern({"-f", "XML", "-o", "out.xml", "roms"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.out;
    outputs[pass] = read_file(dir.file("out.xml"));
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  // byte order: upper case first
  const std::string& xml = outputs[0];
  size_t at = 0;
  for (const char* game : {"\"Z\"", "\"a\"", "\"b\"", "\"c\"", "\"x\"", "\"y\""}) {
    const size_t next = xml.find(std::string("<game name=") + game, at);
    EXPECT_NE(next, std::string::npos) << game << "\n" << xml;
    at = next;
  }
  EXPECT_LT(xml.find("name=\"B.bin\""), xml.find("name=\"a.bin\""));
  EXPECT_LT(xml.find("name=\"a.bin\""), xml.find("name=\"m/k.bin\""));
  EXPECT_LT(xml.find("name=\"m/k.bin\""), xml.find("name=\"z.bin\""));
}

TEST(RomFolderEndToEnd, AFolderConvertsLikeTheOtherReadOnlyFormatWithHashes) {
  testing::TempDir dir;
  make_collection(dir);
  testing::RunResult run = run_quern({"-o", "out.rc", "roms"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("in RomCenter format"), std::string::npos) << run.out;
  const std::string rc = read_file(dir.file("out.rc"));
  EXPECT_NE(rc.find("\n\xacpacman\xacpacman\xacpacman\xacpacman\xac" "a.bin\xac" "352441c2\xac"), std::string::npos);
  EXPECT_NE(rc.find("\n\xacgalaga\xacgalaga\xacgalaga\xacgalaga\xac" "abc.bin\xac" "352441c2\xac"), std::string::npos);
  run = run_quern({"-f", "LISTINFO", "-o", "out.dat", "roms"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.out;
  const std::string listinfo = read_file(dir.file("out.dat"));
  EXPECT_NE(listinfo.find("\trom ( name a.bin size 3 crc 352441c2 md5 " + k_abc_md5 + " sha1 " + k_abc_sha1 + " )"),
            std::string::npos)
      << listinfo;
  EXPECT_NE(listinfo.find("\tdisk ( name disk sha1 1111111111111111111111111111111111111111 )"), std::string::npos)
      << listinfo;
}

// A folder named with a slash after it ("roms/", as shells complete it) is
// still named "roms" in the headers written of it.
TEST(RomFolderEndToEnd, AFolderNamedWithASlashNamesTheHeaders) {
  testing::TempDir dir;
  make_collection(dir);
  testing::RunResult run = run_quern({"-f", "XML", "-o", "out.xml", "roms/"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(read_file(dir.file("out.xml")).find("\t<header>\n\t\t<name>roms</name>\n\t\t<description>roms</description>\n"),
            std::string::npos);
  run = run_quern({"-f", "LISTINFO", "-o", "out.dat", "roms/"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(read_file(dir.file("out.dat")).rfind("clrmamepro (\n\tname \"roms\"\n\tdescription \"roms\"\n)\n", 0), 0u)
      << read_file(dir.file("out.dat")).substr(0, 80);
  run = run_quern({"-m", "fix.xml", "-o", "audit.log", "out.xml", "roms/"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(read_file(dir.file("fix.xml")).find("<name>fixdat roms</name>"), std::string::npos);
}

}  // namespace
}  // namespace quern
