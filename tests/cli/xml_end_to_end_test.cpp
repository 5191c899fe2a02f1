// Runs the built quern on XML datfiles: the output chosen, the summary,
// failures that leave every file as it was, and real datfiles written as
// Logiqx XML and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "test_support.h"

namespace quern {
namespace {

using testing::banner;
using testing::file_exists;
using testing::read_file;
using testing::run_quern;

// Each test fills a temporary directory with datfiles, runs the built program there and checks
// what comes out: the exit status, the console text or the files. The larger tests also load the
// written XML back, which checks writer and reader against each other. The tests share only
// constant text, such as the input in k_logiqx and k_mame and the 79 dashes that close a summary.
// Most expectations are literal, so a changed character in a message or in the writer's layout
// shows up here.
const std::string k_rule(79, '-');

// The counts expected below rest on this family: a parent, its clone and a game marked isbios,
// with one ROM each. Layout and attribute order match what the program writes itself, so an
// extraction can be compared with this text byte by byte.
const std::string k_logiqx =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
    "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
    "<datafile>\n"
    "\t<header>\n\t\t<name>Family</name>\n\t</header>\n"
    "\t<game name=\"p\">\n\t\t<description>Parent</description>\n"
    "\t\t<rom name=\"p.bin\" size=\"16\" crc=\"0000abcd\" sha1=\"aa\"/>\n\t</game>\n"
    "\t<game name=\"c\" cloneof=\"p\" romof=\"p\">\n\t\t<description>Clone</description>\n"
    "\t\t<rom name=\"p.bin\" merge=\"p.bin\" size=\"16\" crc=\"0000abcd\"/>\n\t</game>\n"
    "\t<game name=\"bios\" isbios=\"yes\">\n\t\t<description>BIOS</description>\n"
    "\t\t<rom name=\"b.bin\" size=\"1\" crc=\"00000001\"/>\n\t</game>\n"
    "</datafile>\n";

const std::string k_mame =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE mame [\n<!ELEMENT mame (machine+)>\n]>\n<mame build=\"1\">\n"
    "\t<machine name=\"m\">\n\t\t<description>M</description>\n\t\t<rom name=\"m.bin\" size=\"2\" crc=\"2\"/>\n"
    "\t</machine>\n</mame>\n";

// The counts follow from k_logiqx: p is the parent and c the clone, while bios counts as a
// resource and not as a game. The ROMs are summed over all three, which gives 3 with 1 of them
// from the resource.
std::string family_summary(const std::string& path) {
  return "Name:      " + path +
         "\nType:      Logiqx XML\n\nGames:     2 (1 parents, 1 clones, 0 other)\nResources: 1\n"
         "ROMs:      3 (1 for resources)\nSamples:   0\n" +
         k_rule + "\n";
}

TEST(XmlEndToEnd, OutputFormatChoice) {
  testing::TempDir dir;
  dir.write("family.xml", k_logiqx);
  dir.write("list.xml", k_mame);
  dir.write("li.dat", "game (\n\tname m\n\tdescription \"M\"\n\trom ( name m.bin size 2 crc 2 )\n)\n");
  struct Case {
    const char* label;
    std::vector<std::string> args;
    const char* format;  // as the progress line names it
  };
  // Without -g or -f all three inputs give RomCenter. With -g the input's own format is kept if it
  // can be written, so Logiqx stays and MAME XML falls back to RomCenter. With -f the named format
  // wins, in upper or lower case.
  const Case cases[] = {
      {"logiqx by default", {"family.xml"}, "RomCenter"},
      {"logiqx with -g keeps its own", {"-g", "p", "family.xml"}, "Logiqx XML"},
      {"logiqx with -f LISTINFO", {"-f", "listinfo", "family.xml"}, "MAME Listinfo"},
      {"mame xml by default", {"list.xml"}, "RomCenter"},
      {"mame xml with -g: no writer of its own", {"-g", "m", "list.xml"}, "RomCenter"},
      {"mame xml with -f XML", {"-f", "xml", "list.xml"}, "Logiqx XML"},
      {"listinfo by default, as before", {"li.dat"}, "RomCenter"},
      {"listinfo with -f XML", {"-f", "XML", "li.dat"}, "Logiqx XML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::RunResult run = run_quern(c.args, dir.path());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(std::string("Writing quern.dat in ") + c.format + " format...\n"), std::string::npos)
        << run.out;
    // No case names an output file, so each writes quern.dat, and removing it lets the next one
    // start without a leftover. If a failed run wrote nothing, remove just returns false and the
    // loop goes on.
    std::filesystem::remove(dir.file("quern.dat"));
  }
}

TEST(XmlEndToEnd, ExtractsAGameAndItsClonesAsLogiqxXml) {
  testing::TempDir dir;
  dir.write("family.xml", k_logiqx);
  // The clone comes along through -c although only p is named. The bios game falls out, which is
  // why the summary shows 0 resources and 2 ROMs against 1 and 3 for the whole file.
  testing::RunResult run = run_quern({"-g", "p", "-c", "-o", "out.xml", "family.xml"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner() +
                         "Name:      family.xml\nType:      Logiqx XML\n\nGames:     2 (1 parents, 1 clones, 0 other)\n"
                         "Resources: 0\nROMs:      2 (0 for resources)\nSamples:   0\n" +
                         k_rule + "\nWriting out.xml in Logiqx XML format...\n\nAll done!\n");
  EXPECT_EQ(read_file(dir.file("out.xml")),
            "<?xml version=\"1.0\"?>\n"
            "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
            "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
            "<datafile>\n"
            "\t<header>\n\t\t<name>Family</name>\n\t</header>\n"
            "\t<game name=\"p\">\n\t\t<description>Parent</description>\n"
            "\t\t<rom name=\"p.bin\" size=\"16\" crc=\"0000abcd\" sha1=\"aa\"/>\n\t</game>\n"
            "\t<game name=\"c\" cloneof=\"p\" romof=\"p\">\n\t\t<description>Clone</description>\n"
            "\t\t<rom name=\"p.bin\" merge=\"p.bin\" size=\"16\" crc=\"0000abcd\"/>\n\t</game>\n"
            "</datafile>\n");

  // appended: a whole second document
  testing::RunResult again = run_quern({"-g", "c", "-a", "out.xml", "family.xml"}, dir.path());
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.out.find("Appending to out.xml in Logiqx XML format...\n"), std::string::npos);
  std::string both = read_file(dir.file("out.xml"));
  // The search starts at offset 1 to step over the declaration that opens the file, so a hit
  // belongs to the appended document.
  EXPECT_EQ(both.find("<?xml", 1) != std::string::npos, true);
  // The closing tag has 11 characters and its newline makes 12. A shorter text would make the
  // subtraction wrap and substr throw, but the extraction above has already filled the file.
  EXPECT_EQ(both.substr(both.size() - 12), "</datafile>\n");
}

TEST(XmlEndToEnd, SummaryAndComparisonWithListinfo) {
  testing::TempDir dir;
  dir.write("family.xml", k_logiqx);
  // Compared with k_logiqx there is no bios game, and the clone's CRC ends in abce instead of
  // abcd. The sha1 of p.bin is absent too, yet the expected total stays at 2.
  dir.write("li.dat",
            "game (\n\tname p\n\tdescription \"Parent\"\n\trom ( name p.bin size 16 crc 0000abcd )\n)\n"
            "game (\n\tname c\n\tdescription \"Clone\"\n\tcloneof p\n\tromof p\n"
            "\trom ( name p.bin merge p.bin size 16 crc 0000abce )\n)\n");
  testing::RunResult run = run_quern({"family.xml", "li.dat"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.substr(0, banner().size() + family_summary("family.xml").size()),
            banner() + family_summary("family.xml"));
  EXPECT_NE(run.out.find("Comparison complete. 2 differences reported in quern.log\n"), std::string::npos) << run.out;
  std::string log = read_file(dir.file("quern.log"));
  EXPECT_NE(log.find("bios: **game** missing in li.dat\n"), std::string::npos) << log;
  EXPECT_NE(log.find("c: p.bin has different CRCs (0000abcd - 0000abce)\n"), std::string::npos) << log;
}

// Not well-formed or hostile XML: the error, status 1, and every file as it was.
TEST(XmlEndToEnd, BadXmlWritesNothing) {
  // Each entity repeats the one before it ten times: l1 expands to 40 characters, l2 to 400, and
  // l10 to about 40 billion. The parser has to refuse the document instead of expanding it.
  std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n<!ENTITY l0 \"haha\">\n";
  for (int i = 1; i <= 10; ++i) {
    std::string ten;
    for (int k = 0; k < 10; ++k) ten += "&l" + std::to_string(i - 1) + ";";
    laughs += "<!ENTITY l" + std::to_string(i) + " \"" + ten + "\">\n";
  }
  laughs += "]>\n<datafile><game name=\"&l10;\"/></datafile>\n";
  struct Case {
    const char* label;
    std::string text;
    // The exact text after the common prefix; when empty, only the prefix is checked.
    std::string error;
  };
  const Case cases[] = {
      {"blank line before the declaration", std::string(1, '\n').append(k_logiqx),
       "line 2, column 0: XML or text declaration not at start of entity"},
      {"bare ampersand", "<?xml version=\"1.0\"?>\n<datafile>\n<game name=\"a & b\"/>\n</datafile>\n",
       "line 3, column 15: not well-formed (invalid token)"},
      {"unknown encoding", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>\n<datafile>\n</datafile>\n",
       "line 1, column 30: unknown encoding"},
      {"cut short", k_logiqx.substr(0, k_logiqx.size() / 2), ""},
      {"billion laughs", laughs, ""},
  };
  testing::TempDir dir;
  // These three files are written once, while bad.xml is replaced for each case. Nothing restores
  // keep.dat and keep.log, so damage done by one run would still show in later checks.
  dir.write("good.xml", k_logiqx);
  dir.write("keep.dat", "earlier output\n");
  dir.write("keep.log", "earlier log\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    dir.write("bad.xml", c.text);
    const std::string prefix = banner() + "Error reading bad.xml: ";
    // The runs cover the default output, -o on an existing file and -a. The vector type is spelled
    // out because a range-for can't deduce a type from nested bare braces.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"bad.xml"}, std::vector<std::string>{"-o", "keep.dat", "bad.xml"},
          std::vector<std::string>{"-a", "keep.dat", "-f", "XML", "bad.xml"}}) {
      testing::RunResult run = run_quern(args, dir.path());
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out.substr(0, prefix.size()), prefix) << run.out;
      if (!c.error.empty()) {
        EXPECT_EQ(run.out, prefix + c.error + "\n");
      }
      EXPECT_EQ(run.out.find("Writing"), std::string::npos);
    }
    EXPECT_FALSE(file_exists(dir.file("quern.dat")));
    EXPECT_EQ(read_file(dir.file("keep.dat")), "earlier output\n");

    // a comparison stops before its log is opened, whichever side is bad
    testing::RunResult first = run_quern({"bad.xml", "good.xml"}, dir.path());
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.out.substr(0, prefix.size()), prefix) << first.out;
    // The good file is read first here, so the error needn't follow the banner directly and is
    // searched for instead.
    testing::RunResult second = run_quern({"-a", "keep.log", "good.xml", "bad.xml"}, dir.path());
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.out.find("\nError reading bad.xml: "), std::string::npos) << second.out;
    EXPECT_EQ(second.out.find("Comparison complete"), std::string::npos);
    EXPECT_FALSE(file_exists(dir.file("quern.log")));
    EXPECT_EQ(read_file(dir.file("keep.log")), "earlier log\n");
  }
}

// Writes pieces to path, repeating each fill count times, without building the file in memory.
void write_pieces(const std::string& path, const std::vector<std::pair<std::string, size_t>>& pieces) {
  // Binary mode keeps a newline one byte on every platform, which the caller's size arithmetic
  // relies on.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  for (const auto& [text, count] : pieces) {
    // A failed ASSERT returns from this function only, not from the test that called it, so the
    // caller carries on with a file cut short.
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
  }
  ASSERT_EQ(std::fclose(f), 0);
}

TEST(XmlEndToEnd, HundredMegabyteTextsAndAttributes) {
  testing::TempDir dir;
  // With its newline a line is 1024 bytes, and 102,400 of them make 104,857,600 for the comment
  // and for the description. The ROM name repeats the line without the newline, which an attribute
  // would give back as a space, and so comes to 104,755,200.
  const std::string line(1023, 'x');
  const size_t lines = 100 << 10;  // 100 MiB of each
  write_pieces(dir.file("huge.xml"), {{"<?xml version=\"1.0\"?>\n<datafile>\n<game name=\"g\"><comment>", 1},
                                      {line + "\n", lines},
                                      {"</comment><description>", 1},
                                      {line + "\n", lines},
                                      {"</description><rom name=\"", 1},
                                      {line, lines},
                                      {"\" crc=\"1\"/></game>\n</datafile>\n", 1}});
  testing::RunResult run = run_quern({"-f", "XML", "-o", "out.xml", "huge.xml"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("ROMs:      1 (0 for resources)\n"), std::string::npos) << run.out;
  testing::Loaded back = testing::load_file(dir.file("out.xml"));
  ASSERT_EQ(back.result, 0) << back.messages;
  ASSERT_EQ(back.dat.games.size(), 1u);
  EXPECT_EQ(back.dat.games[0].description.size(), lines * (line.size() + 1));
  EXPECT_EQ(back.dat.roms[0].name.size(), lines * line.size());
}

// Every real datfile, written as Logiqx XML and read back: the same
// records, and a comparison of the two finds nothing.
TEST(XmlEndToEnd, RealDatfilesRoundTripThroughLogiqxXml) {
  // README.md only serves to find the folder; if it isn't there, the test is skipped rather than
  // failed.
  if (testing::realdat_path("README.md").empty()) GTEST_SKIP() << "this test needs ../shared/realdats";
  const std::filesystem::path folder = std::filesystem::path(testing::realdat_path("README.md")).parent_path();
  std::vector<std::string> paths;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".dat") paths.push_back(entry.path().string());
  }
  // A directory is listed in no particular order, so sorting keeps the order of failures
  // repeatable.
  std::sort(paths.begin(), paths.end());
  ASSERT_FALSE(paths.empty());
  int converted = 0;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    testing::Loaded original = testing::load_file(path);
    if (original.result != 0) {
      EXPECT_EQ(original.dat.format->flags & 0x2, 0u) << original.messages;  // only what cannot be converted
      continue;
    }
    testing::TempDir dir;
    testing::RunResult run = run_quern({"-f", "XML", "-o", "round.xml", path}, dir.path());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Writing round.xml in Logiqx XML format...\n"), std::string::npos);
    testing::Loaded back = testing::load_file(dir.file("round.xml"));
    ASSERT_EQ(back.result, 0) << back.messages;
    EXPECT_EQ(back.dat.format->description, "Logiqx XML");
    EXPECT_EQ(testing::dump_dat(back.dat), testing::dump_dat(original.dat));
    if (!original.dat.header.empty()) {
      EXPECT_EQ(testing::dump_details(back.dat), testing::dump_details(original.dat));
    }
    // The program's own comparison is a second judge beside the dumps, and it reads both files
    // from disk again.
    testing::RunResult compared = run_quern({path, "round.xml"}, dir.path());
    EXPECT_EQ(compared.status, 0);
    EXPECT_NE(compared.out.find("Comparison complete. No differences found.\n"), std::string::npos) << compared.out;
    ++converted;
  }
  // Without this check the test would also pass if every file had been passed over above.
  EXPECT_GT(converted, 0);
}

}  // namespace
}  // namespace quern
