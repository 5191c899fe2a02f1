/*
 * Checks save_xml by comparing the complete file and console text it produces with literal
 * expected strings. Records come either from datfile text run through the loader or from a DatFile
 * built by hand, which can hold bytes that are awkward to put in an input file. Most cases go
 * through save, which writes into a temporary directory and hands back the result code, the file
 * and the messages. Later tests load the output again and compare record dumps, so they depend on
 * the loader as well as on the writer.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "test_support.h"
#include "writers/writers.h"

namespace quern {
namespace {

// Expected at the start of each document written, including one appended after existing content.
const std::string k_prologue =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
    "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
    "<datafile>\n";

// Starts with a space because the tests put the count in front of it, as in "1) 5" plus this text.
// The wording stays plural when the count is 1.
const std::string k_replaced_warning =
    " texts held characters that XML cannot represent; they were replaced.\n";

// What one call of save_xml left behind: 0 or 1 as the result, the file's bytes, and the console
// text with the output path masked as OUT.
struct Saved {
  int result;
  std::string file;
  std::string messages;
};

// An empty existing means that no file is created beforehand, so a test of mode "a" must pass some
// content. The directory is local, and the file is therefore read back before this returns;
// callers that need the file on disk call save_xml themselves.
Saved save(const DatFile& dat, std::string_view mode = "w", const std::string& existing = "") {
  testing::TempDir dir;
  std::string path = dir.file("out.xml");
  if (!existing.empty()) testing::write_file(path, existing);
  Console out;
  int result = save_xml(dat, path, mode, out);
  std::string messages = out.text();
  // The temporary path is not known in advance, so each occurrence is replaced by a fixed word
  // that expected strings can contain. The search restarts from the beginning each time and ends
  // because OUT cannot contain the longer path.
  for (size_t at; (at = messages.find(path)) != std::string::npos;) messages.replace(at, path.size(), "OUT");
  return {result, testing::read_file(path), messages};
}

// Uses EXPECT_EQ because the fatal ASSERT macros need a function returning void. After a failed
// load the test is marked failed, but the save still runs on whatever was loaded.
Saved save_text(const std::string& text) {
  testing::Loaded loaded = testing::load_text(text);
  EXPECT_EQ(loaded.result, 0) << loaded.messages;
  return save(loaded.dat);
}

// One game named name with description, nothing else.
DatFile one_game(const std::string& name, const std::string& description) {
  DatFile dat;
  // The path matters when the header is empty: the writer then derives the header's name and
  // description from it, here "list".
  dat.path = "list.dat";
  GameRecord game;
  game.name = name;
  game.description = description;
  dat.games.push_back(game);
  return dat;
}

// The game lines a one-game datfile is written as, header left out.
std::string games_of(const std::string& file) {
  size_t start = file.find("\t</header>\n");
  size_t end = file.rfind("</datafile>\n");
  // With either marker missing, the whole file is returned, so the caller's comparison fails and
  // shows what was really written.
  if (start == std::string::npos || end == std::string::npos) return file;
  // Skips the marker itself: one tab, nine characters of closing tag and one line feed make 11.
  start += 11;
  return file.substr(start, end - start);
}

// The output is normalised, not copied: a machine element becomes a game, size "0010" becomes
// "10", and attributes follow the writer's own order, with md5 before sha1. The crc "00ab" keeps
// its four digits. The device has no description, so it gets no description element.
TEST(XmlWriter, WritesEveryFieldFromAnXmlInput) {
  Saved saved = save_text(
      "<?xml version=\"1.0\"?>\n<datafile>\n"
      "<header><name>Set</name><version>2</version><comment>a &amp; b</comment></header>\n"
      "<game name=\"neogeo\" isbios=\"yes\"><description>Neo-Geo</description>"
      "<rom name=\"sp-s2.sp1\" size=\"131072\" crc=\"9036d879\" sha1=\"4f56\"/></game>\n"
      "<machine name=\"dev\" isdevice=\"yes\"/>\n"
      "<game name=\"pac man\" cloneof=\"neogeo\" romof=\"neogeo\" sampleof=\"pac\">"
      "<description>Pac-Man</description><year>1980</year><manufacturer>Namco</manufacturer>"
      "<rom name=\"a\" merge=\"b\" size=\"0010\" crc=\"00ab\" md5=\"m5\" sha1=\"s1\" status=\"baddump\"/>"
      "<rom name=\"n\" size=\"4\" status=\"nodump\"/>"
      "<disk name=\"hd\" merge=\"hd0\" md5=\"dm\" sha1=\"ds\" status=\"nodump\"/>"
      "<sample name=\"x.wav\"/></game>\n"
      "</datafile>\n");
  EXPECT_EQ(saved.result, 0);
  EXPECT_EQ(saved.file, k_prologue +
                            "\t<header>\n"
                            "\t\t<name>Set</name>\n"
                            "\t\t<version>2</version>\n"
                            "\t\t<comment>a &amp; b</comment>\n"
                            "\t</header>\n"
                            "\t<game name=\"neogeo\" isbios=\"yes\">\n"
                            "\t\t<description>Neo-Geo</description>\n"
                            "\t\t<rom name=\"sp-s2.sp1\" size=\"131072\" crc=\"9036d879\" sha1=\"4f56\"/>\n"
                            "\t</game>\n"
                            "\t<game name=\"dev\" isdevice=\"yes\">\n"
                            "\t</game>\n"
                            "\t<game name=\"pac man\" cloneof=\"neogeo\" romof=\"neogeo\" sampleof=\"pac\">\n"
                            "\t\t<description>Pac-Man</description>\n"
                            "\t\t<year>1980</year>\n"
                            "\t\t<manufacturer>Namco</manufacturer>\n"
                            "\t\t<rom name=\"a\" merge=\"b\" size=\"10\" crc=\"00ab\" md5=\"m5\" sha1=\"s1\" "
                            "status=\"baddump\"/>\n"
                            "\t\t<rom name=\"n\" size=\"4\" status=\"nodump\"/>\n"
                            "\t\t<disk name=\"hd\" merge=\"hd0\" md5=\"dm\" sha1=\"ds\" status=\"nodump\"/>\n"
                            "\t\t<sample name=\"x.wav\"/>\n"
                            "\t</game>\n"
                            "</datafile>\n");
  EXPECT_EQ(saved.messages, "Writing OUT in Logiqx XML format...\n\nAll done!\n");
}

// The clrmamepro settings of a ClrMamePro Listinfo header block become the
// attributes of the header's clrmamepro element, and come back from it.
TEST(XmlWriter, ClrMameProSettingsGoToTheirElementAndBack) {
  // The settings arrive as forcepacking, header, forcenodump, forcemerging and must leave in the
  // order header, forcemerging, forcenodump, forcepacking. Name and version are not among them and
  // get elements of their own. The Listinfo crc 1 is written with eight digits.
  Saved saved = save_text(
      "clrmamepro (\n\tversion 3\n\tname \"Set\"\n\tforcepacking zip\n\theader \"a&b.xml\"\n"
      "\tforcenodump required\n\tforcemerging full\n)\n"
      "game (\n\tname g\n\tdescription \"G\"\n\tyear 1990\n\trom ( name r size 1 crc 1 sha1 ab )\n)\n");
  EXPECT_EQ(saved.result, 0);
  const std::string header =
      "\t<header>\n"
      "\t\t<name>Set</name>\n"
      "\t\t<version>3</version>\n"
      "\t\t<clrmamepro header=\"a&amp;b.xml\" forcemerging=\"full\" forcenodump=\"required\" "
      "forcepacking=\"zip\"/>\n"
      "\t</header>\n";
  EXPECT_EQ(saved.file, k_prologue + header +
                            "\t<game name=\"g\">\n\t\t<description>G</description>\n\t\t<year>1990</year>\n"
                            "\t\t<rom name=\"r\" size=\"1\" crc=\"00000001\" sha1=\"ab\"/>\n\t</game>\n"
                            "</datafile>\n");
  testing::TempDir dir;
  testing::Loaded back = testing::load_file(dir.write("back.xml", saved.file));
  ASSERT_EQ(back.result, 0) << back.messages;
  // Fatal on a mismatch, since the checks below index entries 0 and 3.
  ASSERT_EQ(back.dat.header_settings.size(), 4u);
  EXPECT_EQ(back.dat.header_settings[0].name, "header");
  EXPECT_EQ(back.dat.header_settings[0].text, "a&b.xml");
  // The reloaded settings follow the order of the written attributes, so forcepacking is last here
  // although it came first in the original input.
  EXPECT_EQ(back.dat.header_settings[3].name, "forcepacking");
  // A second save from the reloaded records must give the same bytes, which shows that the output
  // is stable.
  EXPECT_EQ(save(back.dat).file, saved.file);
}

// Only the last extension is dropped, so "my list.v2.dat" gives "my list.v2" for both name and
// description. The file is written under a chosen name because that name is what is tested. A
// resource block becomes a game with isbios="yes", while an empty description and an absent size
// are left out.
TEST(XmlWriter, ListinfoInputGetsAHeaderFromItsFileName) {
  testing::TempDir dir;
  std::string path = dir.write("my list.v2.dat",
                               "game (\n name a\n description \"\"\n rom ( name r size 7 crc 1 )\n)\n"
                               "resource (\n name bios\n description \"BIOS\"\n rom ( name b crc 2 )\n)\n");
  testing::Loaded loaded = testing::load_file(path);
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  Saved saved = save(loaded.dat);
  EXPECT_EQ(saved.file, k_prologue +
                            "\t<header>\n"
                            "\t\t<name>my list.v2</name>\n"
                            "\t\t<description>my list.v2</description>\n"
                            "\t</header>\n"
                            "\t<game name=\"a\">\n"
                            "\t\t<rom name=\"r\" size=\"7\" crc=\"00000001\"/>\n"
                            "\t</game>\n"
                            "\t<game name=\"bios\" isbios=\"yes\">\n"
                            "\t\t<description>BIOS</description>\n"
                            "\t\t<rom name=\"b\" crc=\"00000002\"/>\n"
                            "\t</game>\n"
                            "</datafile>\n");
  EXPECT_EQ(saved.messages, "Writing OUT in Logiqx XML format...\n\nAll done!\n");
}

TEST(XmlWriter, EscapesMarkupEverywhere) {
  DatFile dat = one_game("a&b<c>\"d\"", "x & y < z > \"q\" 'a'");
  // Inside an attribute, tab, line feed and return must be character references, because an XML
  // parser turns the raw characters into spaces. In element text only the return needs one, since
  // line-end handling would otherwise change it; the comment field below shows that case.
  dat.games[0].cloneof = "tab\tline\nreturn\r";
  // Samples form a linked list by index: the game holds the index of its first record in
  // dat.samples, each record holds the index of the next, and k_none ends the chain.
  dat.games[0].samples = 0;
  dat.samples.push_back(SampleRecord{"s&\"", k_none});
  // One header field is enough to stop the writer from deriving a name and description from the
  // path, so the expected header holds just this comment.
  dat.header.push_back(HeaderField{"comment", "<b>\r\n\t"});
  Saved saved = save(dat);
  EXPECT_EQ(saved.file, k_prologue +
                            "\t<header>\n"
                            "\t\t<comment>&lt;b&gt;&#13;\n\t</comment>\n"
                            "\t</header>\n"
                            "\t<game name=\"a&amp;b&lt;c&gt;&quot;d&quot;\" cloneof=\"tab&#9;line&#10;return&#13;\">\n"
                            "\t\t<description>x &amp; y &lt; z &gt; &quot;q&quot; 'a'</description>\n"
                            "\t\t<sample name=\"s&amp;&quot;\"/>\n"
                            "\t</game>\n"
                            "</datafile>\n");
}

// A sample named by nothing is written as <sample/> and reads back as itself.
TEST(XmlWriter, AnEmptyNamedSampleReadsBack) {
  DatFile dat = one_game("g", "G");
  dat.games[0].samples = 0;
  // The 1 links to the next record pushed. The order of the pushes therefore matters, as the
  // indexes are positions in the vector.
  dat.samples.push_back(SampleRecord{"", 1});
  dat.samples.push_back(SampleRecord{"s", k_none});
  Saved saved = save(dat);
  EXPECT_EQ(games_of(saved.file),
            "\t<game name=\"g\">\n\t\t<description>G</description>\n\t\t<sample/>\n\t\t<sample name=\"s\"/>\n\t</game>\n");
  testing::Loaded again = testing::load_text(saved.file);
  ASSERT_EQ(again.result, 0) << again.messages;
  EXPECT_EQ(testing::dump_dat(again.dat), "game g|G||||0\n  sample \n  sample s\n");
  // The sample with the empty name counts too; it must not be dropped on reading.
  EXPECT_EQ(again.dat.sample_count, 2);
}

TEST(XmlWriter, TranscodesBytesAndCountsReplacedTexts) {
  // The input is a std::string so that a NUL can be part of it when the length is given. The
  // replaced flag decides whether the warning block is expected in the messages.
  struct Case {
    const char* label;
    std::string text;
    std::string written;
    bool replaced;
  };
  // Valid UTF-8 is kept, and bytes that do not form it are read one at a time as windows-1252. For
  // example, C3 followed by "(" is no sequence, so C3 becomes U+00C3, written C3 83, and "("
  // stays. Characters that XML 1.0 forbids become U+FFFD, bytes EF BF BD, even if their encoding
  // was valid, as with U+FFFE.
  const Case cases[] = {
      {"ascii", "Pac-Man", "Pac-Man", false},
      {"valid utf-8 passes", "caf\xc3\xa9 \xe3\x83\x91 \xf0\x9f\x8e\xae", "caf\xc3\xa9 \xe3\x83\x91 \xf0\x9f\x8e\xae", false},
      {"latin letter as windows-1252", "caf\xe9", "caf\xc3\xa9", false},
      {"euro sign as windows-1252", "\x80", "\xe2\x82\xac", false},
      {"undefined windows-1252 byte is its C1 control", "\x81", "\xc2\x81", false},
      {"a broken sequence byte by byte", "\xc3(", "\xc3\x83(", false},
      {"surrogate bytes as windows-1252", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac", false},
      {"tab, line feed, DEL and C1 pass", "a\t\nb\x7f\xc2\x85", "a\t\nb\x7f\xc2\x85", false},
      {"NUL replaced", std::string("a\0b", 3), "a\xef\xbf\xbd" "b", true},
      {"control byte replaced", "\x01\x1f", "\xef\xbf\xbd\xef\xbf\xbd", true},
      {"noncharacter U+FFFE replaced", "\xef\xbf\xbe", "\xef\xbf\xbd", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Saved saved = save(one_game("g", c.text));
    EXPECT_EQ(games_of(saved.file), "\t<game name=\"g\">\n\t\t<description>" + c.written + "</description>\n\t</game>\n");
    // The count is of texts, not characters: "\x01\x1f" has two replacements but still reports 1.
    EXPECT_EQ(saved.messages, c.replaced ? "Writing OUT in Logiqx XML format...\n\nWarnings:\n\n1) 1" +
                                               k_replaced_warning + "\nAll done!\n"
                                         : "Writing OUT in Logiqx XML format...\n\nAll done!\n");
  }
}

// Seven bad characters are spread over five texts: game name, description, one rom text, sample
// name and header field. The expected count is 5, and the rom's clean "ok" adds nothing.
TEST(XmlWriter, CountsEachReplacedTextOnce) {
  DatFile dat = one_game(std::string("\x01\x02", 2), std::string("\0\0", 2));
  dat.games[0].roms = 0;
  dat.roms.push_back(RomRecord{"ok", "\x03", "", "", k_none});
  dat.games[0].samples = 0;
  dat.samples.push_back(SampleRecord{"\x04", k_none});
  dat.header.push_back(HeaderField{"name", "\x05"});
  Saved saved = save(dat);
  EXPECT_EQ(saved.messages, "Writing OUT in Logiqx XML format...\n\nWarnings:\n\n1) 5" + k_replaced_warning +
                                "\nAll done!\n");
}

// The earlier content stays untouched in front, and the new document follows with its own prologue
// and header. The first message says "Appending to" in this mode.
TEST(XmlWriter, AppendsAWholeDocument) {
  Saved saved = save(one_game("g", ""), "a", "earlier\n");
  EXPECT_EQ(saved.file, "earlier\n" + k_prologue +
                            "\t<header>\n\t\t<name>list</name>\n\t\t<description>list</description>\n\t</header>\n"
                            "\t<game name=\"g\">\n\t</game>\n</datafile>\n");
  EXPECT_EQ(saved.messages, "Appending to OUT in Logiqx XML format...\n\nAll done!\n");
}

TEST(XmlWriter, OpenAndWriteFailures) {
  testing::TempDir dir;
  testing::Loaded loaded = testing::load_file(dir.write("in.dat", "game (\n name a\n rom ( name r crc 1 )\n)\n"));
  {
    Console out;
    // Opening fails because the directory does not exist, so the error is the only output and no
    // "Writing" line comes first.
    EXPECT_EQ(save_xml(loaded.dat, dir.file("no/such/dir.xml"), "w", out), 1);
    EXPECT_EQ(out.text(), "Error opening " + dir.file("no/such/dir.xml") + "\n");
  }
  {
    Console out;
    DatFile bad = one_game("\x01", "");
    // On Linux, /dev/full can be opened but refuses writes for lack of space. The progress line
    // and the warnings therefore appear, and the error takes the place of "All done!". The control
    // character in the name is there to show that the warning is still reported when writing
    // fails.
    EXPECT_EQ(save_xml(bad, "/dev/full", "w", out), 1);
    EXPECT_EQ(out.text(), "Writing /dev/full in Logiqx XML format...\n\nWarnings:\n\n1) 1" + k_replaced_warning +
                              "Error writing /dev/full\n");
  }
  {
    Console out;
    // Saving onto the datfile that the records were loaded from is refused with its own message,
    // before any "Writing" line.
    EXPECT_EQ(save_xml(loaded.dat, loaded.dat.path, "w", out), 1);
    EXPECT_EQ(out.text(), "Error: " + loaded.dat.path + " is also an input datfile\n");
  }
}

// Names and texts that test the escaping: written and read back, every
// record is as it was, and an outside parser finds the output well-formed.
TEST(XmlWriter, ReadingBackGivesTheSameRecords) {
  struct Case {
    const char* label;
    std::string text;
  };
  // Between them the inputs cover inner quotes, leading spaces, a tab in a name, parent and BIOS
  // references, devices, disks and roms with parts missing.
  const Case cases[] = {
      {"listinfo",
       "game (\n name \"a & <b>\"\n description \"  Lead \"quoted\"\"\n romof neogeo\n"
       " rom ( name \"x\ty\" merge z size 10 crc 1 )\n rom ( name n size 4 )\n"
       " sampleof s\n sample \"q&.wav\"\n)\n"
       "game (\n name c\n description \"C\"\n cloneof \"a & <b>\"\n romof \"a & <b>\"\n rom ( name r size 2 crc abc )\n)\n"
       "resource (\n name neogeo\n description \"BIOS\"\n rom ( name bios size 1 crc 2 )\n)\n"},
      {"xml",
       "<?xml version=\"1.0\"?>\n<mame>\n"
       "<machine name=\"p\" isbios=\"yes\"><description>P&#13;&#9;x</description><year>1999</year>"
       "<rom name=\"a\" size=\"1\" crc=\"1\" sha1=\"S\" md5=\"M\"/><disk name=\"d\" sha1=\"DS\" status=\"baddump\"/></machine>\n"
       "<machine name=\"c\" cloneof=\"p\" romof=\"p\"><rom name=\"a\" merge=\"a\" status=\"nodump\"/></machine>\n"
       "<machine name=\"v\" isdevice=\"yes\"><manufacturer>M &amp; N</manufacturer></machine>\n"
       "</mame>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded first = testing::load_text(c.text);
    ASSERT_EQ(first.result, 0) << first.messages;
    testing::TempDir dir;
    Console out;
    // Calls save_xml directly because the file must still exist for load_file below.
    ASSERT_EQ(save_xml(first.dat, dir.file("round.xml"), "w", out), 0);
    testing::Loaded second = testing::load_file(dir.file("round.xml"));
    ASSERT_EQ(second.result, 0) << second.messages;
    // Whatever format the first input had, the reloaded file must be recognised as Logiqx XML.
    EXPECT_EQ(second.dat.format->description, "Logiqx XML");
    EXPECT_EQ(testing::dump_dat(second.dat), testing::dump_dat(first.dat));
    std::string details = testing::dump_details(first.dat);
    // An input without a header gains two fields on writing, taken from its file name, which for
    // load_text gives "input". The expected details are extended by them, as this is the one
    // difference allowed between the two loads.
    if (first.dat.header.empty()) details = "header name=input\nheader description=input\n" + details;
    EXPECT_EQ(testing::dump_details(second.dat), details);
  }
}

TEST(XmlWriter, OutputIsWellFormedForXmllint) {
  // The shell's command -v exits with a nonzero status when the tool is not found, and the test is
  // then skipped instead of failing.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  using namespace std::string_literals;
  // The s suffix keeps the text after the embedded NUL; a plain literal would end there. The
  // sequence "]]>" is included because XML does not allow it unescaped in element text.
  DatFile dat = one_game("a&b<c>\"d\"\t", "caf\xe9 \x01\0 \xef\xbf\xbe \xed\xa0\x80 ]]> \r\n"s);
  dat.games[0].roms = 0;
  dat.roms.push_back(RomRecord{"r\x7f\xc2\x85", "m\xff", "1", "ab", k_none});
  // This looks like comment delimiters, but it goes into an element named comment and so has to
  // come out as ordinary escaped text.
  dat.header.push_back(HeaderField{"comment", "--><!--"});
  testing::TempDir dir;
  Console out;
  ASSERT_EQ(save_xml(dat, dir.file("out.xml"), "w", out), 0);
  // The option --nonet keeps xmllint from fetching the DTD named in the prologue over the network,
  // and --noout stops it from printing the document. Its diagnostics go to a file so that they can
  // be checked and shown on failure.
  std::string command = "xmllint --noout --nonet '" + dir.file("out.xml") + "' 2>" + dir.file("lint.txt");
  EXPECT_EQ(std::system(command.c_str()), 0) << testing::read_file(dir.file("lint.txt"));
  // Exit status 0 alone would let warnings pass, so the diagnostics must be empty too.
  EXPECT_EQ(testing::read_file(dir.file("lint.txt")), "");
}

}  // namespace
}  // namespace quern
