/*
 * Loads small XML texts, and one real datfile when it is present, and compares the records,
 * details, counters and messages with literal expectations. The two identification tests call the
 * recognisers directly on a line and its position; the rest go through load_text or load_file,
 * which cover identification and loading together. Most loads assert the result first, because the
 * later checks index into the records. Case tables run under SCOPED_TRACE, so a failure names its
 * case. The tests share only constants and helper functions, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "formats/format_registry.h"
#include "readers/readers.h"
#include "test_support.h"

namespace quern {
namespace {

using testing::dump_dat;
using testing::dump_details;
using testing::load_text;

const std::string k_declaration = "<?xml version=\"1.0\"?>\n";
const std::string k_logiqx_doctype =
    "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
    "\"http://www.logiqx.com/Dats/datafile.dtd\">\n";

// A Logiqx document holding body inside its root.
std::string logiqx(const std::string& body) { return k_declaration + k_logiqx_doctype + "<datafile>\n" + body + "</datafile>\n"; }

// The messages of a load with the temporary path named PATH.
std::string messages_of(const testing::Loaded& loaded) {
  // Works on a copy, so the loaded messages stay as they were for failure output.
  std::string text = loaded.messages;
  const std::string& path = loaded.dat.path;
  // Each round searches from the start again and ends once no occurrence of the path is left. The
  // empty check is needed because an empty string is found at position 0 every time, and the loop
  // would insert PATH without end.
  for (size_t at; !path.empty() && (at = text.find(path)) != std::string::npos;) text.replace(at, path.size(), "PATH");
  return text;
}

TEST(XmlReader, IdentifiesLogiqxDatafiles) {
  const testing::IdentifyCase cases[] = {
      {"doctype", 1, k_logiqx_doctype, true},
      {"root with attributes", 2, "<datafile build=\"1\">", true},
      {"bare root", 0, "<datafile>", true},
      {"root at the end of the line", 3, "<datafile", true},
      {"indented by blanks and tabs", 4, " \t <datafile>", true},
      {"on the tenth line", 9, "<datafile>", true},
      {"byte-order mark at the very start", 0, "\xef\xbb\xbf<datafile>", true},
      {"byte-order mark, then blanks", 0, "\xef\xbb\xbf  <!DOCTYPE datafile>", true},
      {"byte-order mark on a later line", 1, "\xef\xbb\xbf<datafile>", false},
      {"blanks before the byte-order mark", 0, " \xef\xbb\xbf<datafile>", false},
      {"tab after the root name", 0, "<datafile\tbuild=\"1\">", false},
      {"longer root name", 0, "<datafiles>", false},
      {"root in upper case", 0, "<DATAFILE>", false},
      {"doctype in lower case", 0, "<!doctype datafile>", false},
      {"doctype of another root", 0, "<!DOCTYPE Datafile>", false},
      {"machine list", 0, "<mame build=\"0.251\">", false},
      {"declaration only", 0, "<?xml version=\"1.0\"?>", false},
  };
  testing::expect_identify_cases(identify_logiqx_xml, cases);
}

TEST(XmlReader, IdentifiesMameMachineLists) {
  // The same rules with the other root name. The doctype is recognised from its opening line
  // alone, with the internal subset still open after the bracket.
  const testing::IdentifyCase cases[] = {
      {"doctype with internal subset", 1, "<!DOCTYPE mame [", true},
      {"root with attributes", 5, "<mame build=\"0.251 (unknown)\" debug=\"no\">", true},
      {"bare root", 0, "<mame>", true},
      {"indented", 2, "\t<mame>", true},
      {"byte-order mark at the very start", 0, "\xef\xbb\xbf<!DOCTYPE mame [", true},
      {"longer root name", 0, "<mamex>", false},
      {"tab after the root name", 0, "<mame\tbuild=\"1\">", false},
      {"doctype in another case", 0, "<!DOCTYPE MAME [", false},
      {"logiqx root", 0, "<datafile>", false},
  };
  testing::expect_identify_cases(identify_mame_xml, cases);
}

TEST(XmlReader, BothDialectsTakeBothEntryNames) {
  // One entry under each element name, so both names are tried in both dialects. The sizes test
  // normalising: 01024 loses its leading zero and becomes 1024, while 0 becomes an empty size. The
  // crc values keep their case and length.
  const std::string entries =
      "<game name=\"pacman\"><description>Pac-Man</description>"
      "<rom name=\"a.bin\" size=\"01024\" crc=\"1234ABCD\"/></game>\n"
      "<machine name=\"puckman\" cloneof=\"pacman\" romof=\"pacman\"><description>PuckMan</description>"
      "<rom name=\"b.bin\" merge=\"a.bin\" size=\"0\" crc=\"1\"/></machine>\n";
  // A game line reads name, description, cloneof, romof, sampleof and a number made of flags; a
  // rom line reads name, merge, size and crc. The 2 marks pacman as the parent of another entry.
  // Adjacent literals join, so the split between the bars adds nothing to the text.
  const std::string expected =
      "game pacman|Pac-Man|||" "|2\n"
      "  rom a.bin||1024|1234ABCD\n"
      "game puckman|PuckMan|pacman|pacman||0\n"
      "  rom b.bin|a.bin||1\n";
  struct Case {
    const char* label;
    std::string text;
    const char* type;
  };
  const Case cases[] = {
      {"logiqx", logiqx(entries), "Logiqx XML"},
      {"logiqx after a byte-order mark", "\xef\xbb\xbf" + logiqx(entries), "Logiqx XML"},
      {"mame", k_declaration + "<!DOCTYPE mame [\n<!ELEMENT mame (machine+)>\n]>\n<mame build=\"1\">\n" + entries +
                   "</mame>\n",
       "MAME XML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = load_text(c.text);
    // A failed assertion leaves the whole test, not just this case, so games[1] below is not
    // reached after a failed load.
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(loaded.dat.format->description, c.type);
    EXPECT_EQ(dump_dat(loaded.dat), expected);
    EXPECT_EQ(loaded.dat.clone_count, 1);
    EXPECT_EQ(loaded.dat.parent_count, 1);
    // The clone's own element holds no such text: it is taken from the entry its cloneof names.
    EXPECT_EQ(loaded.dat.games[1].parent_description, "Pac-Man");
  }
}

TEST(XmlReader, EntryAttributesAndFields) {
  struct Case {
    const char* label;
    std::string entry;
    std::string dump;  // dump_dat of the one game
  };
  // The flags at the end of a game line add up: 1 for a tie to neogeo, 2 for a parent, 4 for a
  // bios. The neogeo entry is itself a bios, so it shows 4 + 1 = 5. A device shows 12, which
  // includes the 4, so adding isbios to a device changes nothing. Only direct children of the
  // entry count, and text inside a nested element is dropped, so a, nested b, c gives ac. A
  // cloneof naming its own entry is cleared, where an unknown parent would fail the load.
  const Case cases[] = {
      {"attributes in any order", "<game sampleof=\"s\" romof=\"r\" name=\"g\"/>", "game g|||r|s|0\n"},
      {"rom attributes in any order", "<game name=\"g\"><rom crc=\"ff\" size=\"12\" merge=\"m\" name=\"x\"/></game>",
       "game g||||" "|0\n  rom x|m|12|ff\n"},
      {"size of zeros is empty, crc kept as written", "<game name=\"g\"><rom name=\"x\" size=\"000\" crc=\"0A\"/></game>",
       "game g||||" "|0\n  rom x|||0A\n"},
      {"nodump rom has an empty crc", "<game name=\"g\"><rom name=\"x\" size=\"4\" status=\"nodump\"/></game>",
       "game g||||" "|0\n  rom x||4|\n"},
      {"entities decoded", "<game name=\"a&amp;b\"><description>&lt;&#233;&gt;</description></game>",
       "game a&b|<\xc3\xa9>||||0\n"},
      {"cdata, untrimmed", "<game name=\"g\"><description> x <![CDATA[a < b & c]]> </description></game>",
       "game g| x a < b & c ||||0\n"},
      {"text of nested elements dropped", "<game name=\"g\"><description>a<i>b</i>c</description></game>",
       "game g|ac||||0\n"},
      {"repeated element: the last wins", "<game name=\"g\"><description>one</description><description>two</description></game>",
       "game g|two||||0\n"},
      {"nested rom and fields passed over",
       "<game name=\"g\"><part><rom name=\"n\"/><description>d</description></part><rom name=\"r\"/></game>",
       "game g||||" "|0\n  rom r|||\n"},
      {"nested entry passed over", "<game name=\"g\"><machine name=\"m\"><rom name=\"n\"/></machine></game>",
       "game g||||" "|0\n"},
      {"other elements and attributes passed over",
       "<game name=\"g\" sourcefile=\"x.cpp\"><driver status=\"preliminary\"/><chip name=\"Z80\"/><rom name=\"r\" "
       "region=\"cpu1\" offset=\"0\"/></game>",
       "game g||||" "|0\n  rom r|||\n"},
      {"samples", "<game name=\"g\" sampleof=\"s\"><sample name=\"a b\"/><sample name=\"c\"/></game>",
       "game g||||s|0\n  sample a b\n  sample c\n"},
      {"a sample without a name is an empty sample", "<game name=\"g\"><sample/><sample name=\"c\"/></game>",
       "game g||||" "|0\n  sample \n  sample c\n"},
      {"romof neogeo", "<game name=\"g\" romof=\"neogeo\"/><game name=\"neogeo\" isbios=\"yes\"/>",
       "game g|||neogeo||1\ngame neogeo|||||5\n"},
      {"bios", "<game name=\"b\" isbios=\"yes\"/>", "game b|||||4\n"},
      {"device", "<machine name=\"d\" isdevice=\"yes\"/>", "game d|||||12\n"},
      {"bios and device is a device", "<machine name=\"d\" isbios=\"yes\" isdevice=\"yes\"/>", "game d|||||12\n"},
      {"defaults count as absent", "<machine name=\"d\" isbios=\"no\" isdevice=\"no\"/>", "game d|||||0\n"},
      {"only yes counts", "<machine name=\"d\" isbios=\"Yes\" isdevice=\"1\"/>", "game d|||||0\n"},
      {"a cloneof naming the entry itself", "<game name=\"g\" cloneof=\"g\"/>", "game g||||" "|0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = load_text(logiqx(c.entry));
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(dump_dat(loaded.dat), c.dump);
  }
}

TEST(XmlReader, TextsAreUtf8WhateverTheDeclaredEncoding) {
  struct Case {
    const char* label;
    std::string declaration;
    std::string name;
  };
  // The single Latin-1 byte e9 has to come out as the two UTF-8 bytes c3 a9. Without a declaration
  // XML defaults to UTF-8, so those bytes pass through unchanged.
  const Case cases[] = {
      {"utf-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", "caf\xc3\xa9"},
      {"latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n", "caf\xe9"},
      {"none", "", "caf\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // With an empty declaration the root element is the first line of the text.
    testing::Loaded loaded = load_text(c.declaration + "<datafile>\n<game name=\"" + c.name + "\"/>\n</datafile>\n");
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(dump_dat(loaded.dat), "game caf\xc3\xa9|||||0\n");
  }
}

TEST(XmlReader, NoDescriptionCarriesOver) {
  // Only the first entry has a description, and the third lacks even a name. A text kept from one
  // entry to the next would show up in the second or third game line.
  testing::Loaded loaded = load_text(logiqx(
      "<game name=\"a\"><description>Alpha</description></game>\n<game name=\"b\"/>\n<game/>\n"));
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  EXPECT_EQ(dump_dat(loaded.dat), "game a|Alpha||||0\ngame b|||||0\ngame |||||0\n");
}

TEST(XmlReader, HashesStatusDisksYearAndManufacturer) {
  testing::Loaded loaded = load_text(logiqx(
      "<game name=\"g\"><year>1980</year><manufacturer>Namco &amp; Midway</manufacturer>"
      "<rom name=\"a\" size=\"1\" crc=\"1\" md5=\"AB\" sha1=\"cd\"/>"
      "<rom name=\"b\" size=\"1\" crc=\"2\" status=\"good\"/>"
      "<rom name=\"c\" size=\"1\" status=\"nodump\"/>"
      "<rom name=\"d\" size=\"1\" crc=\"3\" sha1=\"ef\" status=\"baddump\"/>"
      "<disk name=\"hd\" sha1=\"11\" md5=\"22\" merge=\"hdp\" status=\"good\"/>"
      "<disk name=\"cd\" status=\"nodump\"/></game>\n"
      "<game name=\"plain\"><rom name=\"p\" crc=\"4\"/></game>\n"));
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  // Rom lines read name, md5, sha1 and status; disk lines add merge after the name. A status of
  // good is treated as absent, which leaves rom b with nothing to show, so it has no line; the
  // disk hd keeps its line for its hashes. The game named plain has no details and is left out
  // altogether.
  EXPECT_EQ(dump_details(loaded.dat),
            "game g\n"
            "  year 1980|Namco & Midway\n"
            "  rom a|AB|cd|\n"
            "  rom c|||nodump\n"
            "  rom d||ef|baddump\n"
            "  disk hd|hdp|22|11|\n"
            "  disk cd||||nodump\n");
  // The two vectors run in parallel: a rom without details still takes a slot, or later roms would
  // be paired with the wrong entry.
  EXPECT_EQ(loaded.dat.rom_details.size(), loaded.dat.roms.size());
  EXPECT_EQ(loaded.dat.disk_count, 2);
  // Roms a to d and p make five; the two disks are counted apart.
  EXPECT_EQ(loaded.dat.rom_count, 5);
  // A game with neither year nor manufacturer points to no details record.
  EXPECT_EQ(loaded.dat.games[1].details, k_none);
}

TEST(XmlReader, HeaderFieldsKeptInOrder) {
  struct Case {
    const char* label;
    std::string header;
    std::string dump;
  };
  // A field's place is fixed by its first appearance and its text by its last: name a, version 1,
  // name b gives name=b before version=1. Empty texts leave no field behind, and a header counts
  // only directly under the root.
  const Case cases[] = {
      {"text fields in file order",
       "<header><name>N</name><description>D &amp; E</description><category>C</category><version>1</version>"
       "<date>d</date><author>A</author><email>e</email><homepage>h</homepage><url>u</url><comment>c</comment>"
       "<clrmamepro forcenodump=\"required\"/></header>",
       "header name=N\nheader description=D & E\nheader category=C\nheader version=1\nheader date=d\n"
       "header author=A\nheader email=e\nheader homepage=h\nheader url=u\nheader comment=c\n"},
      {"empty fields dropped", "<header><name></name><version>2</version><comment/></header>", "header version=2\n"},
      {"repeated field: the last wins in the first's place",
       "<header><name>a</name><version>1</version><name>b</name></header>", "header name=b\nheader version=1\n"},
      {"unknown fields passed over", "<header><emulator>x</emulator><name>n</name></header>", "header name=n\n"},
      {"a header left empty is none", "<header><clrmamepro/></header>", ""},
      {"a nested header is none", "<game name=\"g\"><header><name>n</name></header></game>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = load_text(logiqx(c.header + "<game name=\"g\"/>"));
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(dump_details(loaded.dat), c.dump);
    // The nested case supplies a game of its own around the header, so with the game appended
    // above it loads two.
    EXPECT_EQ(loaded.dat.game_count, c.header.starts_with("<game") ? 2 : 1);
  }
}

TEST(XmlReader, ResourcesCountTheirRoms) {
  testing::Loaded loaded = load_text(logiqx(
      "<game name=\"bios\" isbios=\"yes\"><rom name=\"a\"/><rom name=\"b\"/></game>"
      "<machine name=\"dev\" isdevice=\"yes\"><rom name=\"c\"/></machine>"
      "<game name=\"g\" romof=\"bios\"><rom name=\"d\"/></game>"));
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  // The bios and the device are the two resources, with 2 + 1 = 3 roms. The total below includes
  // those three besides the ordinary game's one.
  EXPECT_EQ(loaded.dat.resource_count, 2);
  EXPECT_EQ(loaded.dat.resource_rom_count, 3);
  EXPECT_EQ(loaded.dat.rom_count, 4);
}

TEST(XmlReader, GameFilterSelectsEntries) {
  // attributes in both orders: the name counts before the cloneof
  const std::string text = logiqx(
      "<game name=\"p\"><rom name=\"1\"/><disk name=\"pd\"/></game>"
      "<game cloneof=\"p\" name=\"c1\"><rom name=\"2\"/><sample name=\"s\"/></game>"
      "<game name=\"c2\" cloneof=\"p\"><year>1999</year><rom name=\"3\"/></game>"
      "<game name=\"other\"><rom name=\"4\"/></game>");
  struct Case {
    const char* label;
    const char* filter;
    int clones;
    std::string games;
  };
  // The clones flag widens a filter to the entries whose cloneof names the filtered game. It does
  // nothing without a filter, and c2 with the flag stays alone because no entry is a clone of c2.
  // A filter that matches nothing still loads with result 0.
  const Case cases[] = {
      {"no filter", "", 0, "p,c1,c2,other,"},
      {"clones flag alone changes nothing", "", 1, "p,c1,c2,other,"},
      {"the parent", "p", 0, "p,"},
      {"the parent and its clones", "p", 1, "p,c1,c2,"},
      {"a clone alone", "c1", 0, "c1,"},
      {"clones of a clone: none", "c2", 1, "c2,"},
      {"missing", "none", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = load_text(text, LoadOptions{c.filter, c.clones});
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    std::string names;
    for (const GameRecord& game : loaded.dat.games) names += game.name + ",";
    EXPECT_EQ(names, c.games);
    // only the selected entries' records are kept
    int roms = 0;
    // Counts the roms reachable from the kept games. The totals below must agree with it, so a rom
    // left over from a skipped entry would show as a difference.
    for (const GameRecord& game : loaded.dat.games) for_each_rom(loaded.dat, game, [&](const RomRecord&) { ++roms; });
    EXPECT_EQ(loaded.dat.rom_count, roms);
    EXPECT_EQ(loaded.dat.roms.size(), static_cast<size_t>(roms));
    EXPECT_EQ(loaded.dat.rom_details.size(), loaded.dat.roms.size());
    // The only disk belongs to p, so it is counted exactly when p is among the kept games.
    EXPECT_EQ(loaded.dat.disk_count, c.games.starts_with("p,") ? 1 : 0);
  }
  // The parent is in the text but filtered out. That costs a warning only: the same filter loads
  // with result 0 in the table above, whereas a missing parent without a filter is an error in the
  // next test.
  testing::Loaded clone = load_text(text, {"c2", 0});
  EXPECT_EQ(messages_of(clone), "Warning: c2 specifies an unknown parent (p)\n\n");
  EXPECT_EQ(dump_details(clone.dat), "game c2\n  year 1999|\n");
}

TEST(XmlReader, InvalidParentFailsTheLoad) {
  testing::Loaded loaded = load_text(logiqx("<game name=\"c\" cloneof=\"p\"/>"));
  EXPECT_EQ(loaded.result, 1);
  EXPECT_EQ(messages_of(loaded), "Error: c specifies an invalid parent (p)\n");
}

TEST(XmlReader, MalformedFilesAreErrors) {
  struct Case {
    const char* label;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"blank line before the declaration", std::string(1, '\n').append(logiqx("<game name=\"g\"/>")),
       "Error reading PATH: line 2, column 0: XML or text declaration not at start of entity\n"},
      {"bare ampersand", logiqx("<game name=\"g\"><description>A & B</description></game>"),
       "Error reading PATH: line 4, column 31: not well-formed (invalid token)\n"},
      {"unknown encoding", "<?xml version=\"1.0\" encoding=\"EBCDIC-US\"?>\n<datafile>\n</datafile>\n",
       "Error reading PATH: line 1, column 30: unknown encoding\n"},
      {"cut short", k_declaration + "<datafile>\n<game name=\"g\">\n",
       "Error reading PATH: line 4, column 0: no element found\n"},
      {"mismatched tag", logiqx("<game name=\"g\"></machine>"),
       "Error reading PATH: line 4, column 17: mismatched tag\n"},
      {"undefined entity, no DTD", k_declaration + "<datafile>\n<game name=\"&x;\"/>\n</datafile>\n",
       "Error reading PATH: line 3, column 0: undefined entity\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::Loaded loaded = load_text(c.text);
    EXPECT_EQ(loaded.result, 1);
    EXPECT_EQ(messages_of(loaded), c.message);
  }
}

TEST(XmlReader, EntityExpansionStopsAtTheAmplificationLimit) {
  // Each level repeats the one before ten times, so l9 would expand the two bytes of l0 to two
  // thousand million. The parser has to stop long before that.
  std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n<!ENTITY l0 \"ha\">\n";
  for (int i = 1; i <= 9; ++i) {
    std::string previous = "&l" + std::to_string(i - 1) + ";";
    std::string ten;
    for (int k = 0; k < 10; ++k) ten += previous;
    laughs += "<!ENTITY l" + std::to_string(i) + " \"" + ten + "\">\n";
  }
  laughs += "]>\n<datafile><game name=\"g\"><description>&l9;</description></game></datafile>\n";
  testing::Loaded loaded = load_text(laughs);
  EXPECT_EQ(loaded.result, 1);
  EXPECT_TRUE(messages_of(loaded).starts_with("Error reading PATH: line 14, column ")) << loaded.messages;
  EXPECT_NE(loaded.messages.find("amplification"), std::string::npos) << loaded.messages;
  // The limit is hit inside the only entry, and no record of that entry remains.
  EXPECT_TRUE(loaded.dat.games.empty());
}

TEST(XmlReader, ExternalDtdIsNeverRead) {
  // The DTD would define the entity and give every game a parent nobody
  // has; read, it would change both the description and the load result.
  testing::TempDir dir;
  std::string dtd = dir.write("datafile.dtd",
                              "<!ENTITY title \"From the DTD\">\n"
                              "<!ATTLIST game cloneof CDATA \"nobody\">\n");
  // The system identifier is tried both as a file URL and as a plain path, since either could lead
  // a parser to the file.
  for (const std::string& system : {"file://" + dtd, dtd}) {
    SCOPED_TRACE(system);
    std::string path = dir.write("in.xml", k_declaration + "<!DOCTYPE datafile SYSTEM \"" + system +
                                               "\">\n<datafile><game name=\"g\"><description>[&title;]"
                                               "</description></game></datafile>\n");
    testing::Loaded loaded = testing::load_file(path);
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    // The reference vanishes without an error: once a document names an external DTD that is not
    // read, an undeclared entity may be declared there, so it does not break well-formedness. The
    // empty cloneof shows that the attribute default was not applied either.
    EXPECT_EQ(dump_dat(loaded.dat), "game g|[]||||0\n");
  }
}

TEST(XmlReader, InternalSubsetDefaultsAndEntitiesApply) {
  // Declarations inside the document do apply. The entity becomes the manufacturer, while the
  // defaults good and no are supplied by the parser and count as absent: the rom gets no details
  // line and the game's flags stay 0.
  testing::Loaded loaded = load_text(
      k_declaration +
      "<!DOCTYPE mame [\n<!ENTITY maker \"Namco\">\n<!ATTLIST rom status (good|nodump) \"good\">\n"
      "<!ATTLIST machine isbios (yes|no) \"no\">\n]>\n"
      "<mame><machine name=\"g\"><manufacturer>&maker;</manufacturer><rom name=\"r\" crc=\"1\"/></machine></mame>\n");
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  EXPECT_EQ(dump_dat(loaded.dat), "game g||||" "|0\n  rom r|||1\n");
  EXPECT_EQ(dump_details(loaded.dat), "game g\n  year |Namco\n");
}

TEST(XmlReader, ReadsAcrossBlocks) {
  // more than one block of input, with a long description split between blocks
  std::string body;
  // Three MiB of one text, so the parser hands it over in many pieces that have to be joined in
  // order.
  const std::string long_text(3 << 20, 'x');
  body += "<game name=\"long\"><description>" + long_text + "</description></game>\n";
  for (int i = 0; i < 20000; ++i) {
    body += "<game name=\"g" + std::to_string(i) + "\"><rom name=\"r\" size=\"" + std::to_string(i) + "\"/></game>\n";
  }
  testing::Loaded loaded = load_text(logiqx(body));
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  // The long game plus 20000 short ones; the assertion guards the indexes used below.
  ASSERT_EQ(loaded.dat.game_count, 20001);
  EXPECT_EQ(loaded.dat.games[0].description, long_text);
  // The long game takes index 0, so g19999 is at 20000. It has no rom, though, so rom indexes
  // match the numbers in the short games' names.
  EXPECT_EQ(loaded.dat.games[20000].name, "g19999");
  EXPECT_EQ(loaded.dat.roms[19999].size, "19999");
}

TEST(XmlReader, RealLogiqxDatafile) {
  std::string path = testing::realdat_path("fba-0.2.96.71-od-nonworking-xml.dat");
  // The real file is optional; without it the test is skipped rather than failed.
  if (path.empty()) GTEST_SKIP() << "this test needs ../shared/realdats";
  testing::Loaded loaded = testing::load_file(path);
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  EXPECT_EQ(loaded.dat.format->description, "Logiqx XML");
  EXPECT_EQ(loaded.dat.game_count, 204);
  EXPECT_EQ(loaded.dat.games[0].name, "abcop");
  EXPECT_EQ(loaded.dat.games[0].description, "abcop");
  // Guards header[0] below against an empty header.
  ASSERT_GE(loaded.dat.header.size(), 2u);
  EXPECT_EQ(loaded.dat.header[0].name, "name");
  EXPECT_EQ(loaded.dat.header[0].text, "FBA OpenDingux Release 1.0 NOK");
  const std::string first = "game abcop|abcop||||0\n  rom 317-0169b.key||8192|058da36e\n  rom epr-13556b.ic63||131072|337bf32e\n";
  // Compares only the opening of the dump, enough to check the first game and its first two roms;
  // the merge field between the bars is empty.
  EXPECT_EQ(dump_dat(loaded.dat).substr(0, first.size()), first);
}

}  // namespace
}  // namespace quern
