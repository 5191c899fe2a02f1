// ClrMamePro Listinfo: identification against the two classic Listinfo
// formats, the header block, the keys classic Listinfo passes over, and the
// warning classic Listinfo gives for what it does not keep.
#include <gtest/gtest.h>

#include "dat/text.h"
#include "formats/identify.h"
#include "readers/readers.h"
#include "test_support.h"

namespace quern {
namespace {

using testing::dump_dat;
using testing::dump_details;
using testing::load_text;

// The header's clrmamepro settings, as dump_details shows the header fields.
std::string dump_settings(const DatFile& dat) {
  std::string out;
  // One line per stored setting, in the order of header_settings. The cases below expect a fixed
  // order there, whatever order the file used: forcepacking written first still comes out last.
  for (const HeaderField& field : dat.header_settings) append_text(out, "setting ", field.name, "=", field.text, "\n");
  return out;
}

TEST(ClrMameProReader, RecognisedByAHeaderBlockAtTheStartOfALine) {
  // The number is the line's index counted from zero, so 9 is the tenth line. The keyword must
  // stand at the very start of its line, in lower case and with a blank before the parenthesis.
  const testing::IdentifyCase cases[] = {
      {"first line", 0, "clrmamepro (", true},
      {"tenth line", 9, "clrmamepro (\tname x", true},
      {"indented", 0, "\tclrmamepro (", false},
      {"no blank before the parenthesis", 0, "clrmamepro(", false},
      {"upper case", 0, "CLRMAMEPRO (", false},
      {"a game alone", 0, "game (", false},
  };
  testing::expect_identify_cases(identify_clrmamepro_listinfo, cases);
}

// Whichever comes first decides for the two classic formats: a header block before the first game,
// resource or machine line makes them refuse the file, while one after it leaves their answer
// true. An indented header does not count as a header, so the game line below it still makes the
// file MAME Listinfo.
TEST(ClrMameProReader, HeaderBeforeTheirLineRejectsMameAndMessListinfo) {
  struct Case {
    const char* label;
    std::vector<std::string> lines;
    bool mame;
    bool mess;
    bool clrmamepro;
  };
  const Case cases[] = {
      {"header, then game", {"clrmamepro (", ")", "game ("}, false, false, true},
      {"header, then resource", {"clrmamepro (", ")", "resource ("}, false, false, true},
      {"header, then machine", {"clrmamepro (", ")", "machine ("}, false, false, true},
      {"game, then header", {"game (", ")", "clrmamepro ("}, true, false, true},
      {"machine, then header", {"machine (", ")", "clrmamepro ("}, false, true, true},
      {"game alone", {"game ("}, true, false, false},
      {"indented header", {"  clrmamepro (", "game ("}, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    IdentifyLines lines;
    // Fills the lines from the first one on; those beyond the case's own keep their initial value.
    for (size_t i = 0; i < c.lines.size(); ++i) lines[i] = c.lines[i];
    EXPECT_EQ(identify_mame_listinfo(lines), c.mame);
    EXPECT_EQ(identify_mess_listinfo(lines), c.mess);
    EXPECT_EQ(identify_clrmamepro_listinfo(lines), c.clrmamepro);
  }
}

// The whole-file side of the "game, then header" row above: two identifiers accept the text, and
// loading refuses it with -1 rather than choosing one.
TEST(ClrMameProReader, AHeaderAfterTheFirstGameMatchesTwoFormats) {
  testing::Loaded loaded = load_text("game (\n\tname a\n)\nclrmamepro (\n\tname x\n)\n");
  EXPECT_EQ(loaded.result, -1);
  EXPECT_NE(loaded.messages.find("Matches more than one type.\n"), std::string::npos) << loaded.messages;
}

TEST(ClrMameProReader, HeaderBlockIsTheHeaderNotAGame) {
  testing::Loaded loaded = load_text(
      "clrmamepro (\n"
      "\tname \"Test\"\n"
      "\tdescription \"Test list\"\n"
      "\tversion 1\n"
      ")\n"
      "\n"
      "game (\n"
      "\tname a\n"
      "\trom ( name a.bin size 1 crc 1 )\n"
      ")\n");
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  EXPECT_EQ(loaded.dat.format->description, "ClrMamePro Listinfo");
  EXPECT_EQ(loaded.dat.format->flags, 0x67fu);
  // The header block has a name and a description like a game, yet only the real game is counted.
  EXPECT_EQ(loaded.dat.game_count, 1);
  // the header's description is not given to the entry without one
  EXPECT_EQ(dump_dat(loaded.dat), "game a|||||0\n  rom a.bin||1|00000001\n");
  EXPECT_EQ(dump_details(loaded.dat), "header name=Test\nheader description=Test list\nheader version=1\n");
}

TEST(ClrMameProReader, HeaderFields) {
  struct Case {
    const char* label;
    std::string header;
    std::string fields;
    std::string settings;
  };
  // Fields come out in one fixed order: the first case writes them from comment to name and
  // expects them from name to comment. A value is one token, so an unquoted "two words" gives
  // "two", while the quoted form keeps both words and drops what follows. A second block clears
  // the fields and settings of the first, which is why name and forcemerging vanish in that case
  // and only version=2 is left.
  const Case cases[] = {
      {"every field, kept in their order",
       "clrmamepro (\n comment c\n url u\n homepage h\n email e\n author \"A B\"\n date d\n version 2\n"
       " category \"Standard DatFile\"\n description \"D\"\n name N\n)\n",
       "header name=N\nheader description=D\nheader category=Standard DatFile\nheader version=2\nheader date=d\n"
       "header author=A B\nheader email=e\nheader homepage=h\nheader url=u\nheader comment=c\n",
       ""},
      {"the clrmamepro settings",
       "clrmamepro (\n\tname n\n\tforcepacking unzip\n\theader \"No-Intro_NES.xml\"\n\tforcenodump required\n"
       "\tforcemerging full\n)\n",
       "header name=n\n",
       "setting header=No-Intro_NES.xml\nsetting forcemerging=full\nsetting forcenodump=required\n"
       "setting forcepacking=unzip\n"},
      {"unknown statements passed over", "clrmamepro (\n\t_name x\n\tforcezipping yes\n\tname n\n)\n",
       "header name=n\n", ""},
      {"a repeated field: the last wins", "clrmamepro (\n\tname a\n\tname b\n)\n", "header name=b\n", ""},
      {"an empty value is no field", "clrmamepro (\n\tname \"\"\n\tversion 1\n)\n", "header version=1\n", ""},
      {"values by the token rule", "clrmamepro (\n\tname two words\n\tversion \"two words\" more\n)\n",
       "header name=two\nheader version=two words\n", ""},
      {"on one line", "clrmamepro ( name \"Test\" description \"Test list\" version 1 )\n",
       "header name=Test\nheader description=Test list\nheader version=1\n", ""},
      {"a second block replaces the first",
       "clrmamepro (\n\tname a\n\tforcemerging full\n)\nclrmamepro (\n\tversion 2\n)\n", "header version=2\n", ""},
      {"ends at an indented close", "clrmamepro (\n\tname a\n  \t)\n", "header name=a\n", ""},
      {"carriage returns and line feeds", "clrmamepro (\r\n\tname a\r\n\tforcenodump ignore\r\n)\r\n",
       "header name=a\n", "setting forcenodump=ignore\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each header is followed by the same small game, so the file has an entry to load and the
    // game's dump must come out the same whatever the header held.
    testing::Loaded loaded = load_text(c.header + "game (\n\tname g\n\tdescription \"G\"\n)\n");
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(dump_dat(loaded.dat), "game g|G||||0\n");
    EXPECT_EQ(dump_details(loaded.dat), c.fields);
    EXPECT_EQ(dump_settings(loaded.dat), c.settings);
  }
}

TEST(ClrMameProReader, AHeaderBlockEndsWhatEntriesInherit) {
  // a later block: the entry after it inherits neither the name nor the
  // description of the one before
  testing::Loaded loaded = load_text(
      "clrmamepro (\n\tname first\n)\ngame (\n\tname a\n\tdescription \"A\"\n)\n"
      "clrmamepro (\n\tname second\n\tdescription \"Second\"\n)\ngame (\n\trom ( name r size 1 crc 1 )\n\tcloneof a\n)\n"
      "game (\n\tname c\n)\n");
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  // The middle entry has neither a name nor a description of its own. Both print empty, where "a"
  // and "A" would show if they had been carried over the second header block.
  EXPECT_EQ(dump_dat(loaded.dat), "game a|A||||2\ngame ||a|||0\ngame c|||||0\n");
  // The second block also replaced the first one's name, as in the header cases above.
  EXPECT_EQ(dump_details(loaded.dat), "header name=second\nheader description=Second\n");
}

TEST(ClrMameProReader, GameFilterLeavesTheHeader) {
  LoadOptions options;
  // The filter picks entries by name; the header belongs to the file, so its name and its
  // forcemerging setting stay although game a is dropped.
  options.game_filter = "b";
  testing::Loaded loaded = load_text(
      "clrmamepro (\n\tname \"List\"\n\tforcemerging split\n)\ngame (\n\tname a\n)\ngame (\n\tname b\n"
      "\tyear 1999\n)\n",
      options);
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  EXPECT_EQ(dump_dat(loaded.dat), "game b|||||0\n");
  // The empty part after the bar is the manufacturer, which game b does not give.
  EXPECT_EQ(dump_details(loaded.dat), "header name=List\ngame b\n  year 1999|\n");
  EXPECT_EQ(dump_settings(loaded.dat), "setting forcemerging=split\n");
}

TEST(ClrMameProReader, KeepsYearManufacturerHashesStatusAndDisks) {
  testing::Loaded loaded = load_text(
      "clrmamepro (\n\tname x\n)\n"
      "game (\n"
      "\tname pacman\n"
      "\tdescription \"Pac-Man\"\n"
      "\tyear 1980\n"
      "\tmanufacturer \"Namco (Midway license)\"\n"
      "\trom ( name a.bin size 4096 crc C1E6AB10 md5 D41D8cd9 sha1 E87E059C flags baddump )\n"
      "\trom ( name b.bin size 16 flags nodump )\n"
      "\trom ( name c.bin size 16 crc 1 flags good sha1 aa )\n"
      "\trom ( name d.bin size 16 crc 2 flags verified )\n"
      "\trom ( name e.bin size 16 crc 3 flags dispose region cpu1 )\n"
      "\tdisk ( name hd sha1 F00D md5 beef merge parent flags nodump )\n"
      "\tdisk ( name \"second disk\" region disks sha1 01 )\n"
      ")\n"
      "resource (\n\tname bios\n\tdescription \"BIOS\"\n\tmanufacturer Sega\n)\n"
      "machine (\n\tname m\n\tdescription \"M\"\n\trom ( name m.bin size 1 crc 1 )\n)\n"
      "game (\n\tname plain\n\tdescription \"Plain\"\n\trom ( name p.bin size 1 crc 1 )\n)\n");
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  // A CRC is printed as eight digits, so "crc 1" becomes 00000001, and b.bin, which has none,
  // prints an empty field. The resource entry is told from the others by its last number, 4.
  EXPECT_EQ(dump_dat(loaded.dat),
            "game pacman|Pac-Man||||0\n"
            "  rom a.bin||4096|C1E6AB10\n"
            "  rom b.bin||16|\n"
            "  rom c.bin||16|00000001\n"
            "  rom d.bin||16|00000002\n"
            "  rom e.bin||16|00000003\n"
            "game bios|BIOS||||4\n"
            "game m|M||||0\n"
            "  rom m.bin||1|00000001\n"
            "game plain|Plain||||0\n"
            "  rom p.bin||1|00000001\n");
  // hashes as written; good is no status, dispose none at all
  EXPECT_EQ(dump_details(loaded.dat),
            "header name=x\n"
            "game pacman\n"
            "  year 1980|Namco (Midway license)\n"
            "  rom a.bin|D41D8cd9|E87E059C|baddump\n"
            "  rom b.bin|||nodump\n"
            "  rom c.bin||aa|\n"
            "  rom d.bin|||verified\n"
            "  disk hd|parent|beef|F00D|nodump\n"
            "  disk second disk|||01|\n"
            "game bios\n"
            "  year |Sega\n");
  // The two lists run in parallel: once details are kept, each ROM has an entry at its own index,
  // even e.bin, m.bin and p.bin, which have nothing to show. Code that adds a ROM must keep them
  // the same length.
  EXPECT_EQ(loaded.dat.rom_details.size(), loaded.dat.roms.size());
  // Both disks belong to pacman. They are counted apart from the ROMs and do not appear in the ROM
  // lines above.
  EXPECT_EQ(loaded.dat.disk_count, 2);
  EXPECT_EQ(loaded.dat.resource_count, 1);
  // The entry named plain comes after entries with details and has none itself, so it holds k_none
  // rather than an index left over from one of them.
  EXPECT_EQ(loaded.dat.games[3].details, k_none);
}

TEST(ClrMameProReader, DetailsAreTheEntrysOwn) {
  // nothing carries over to the next entry; a disk of an entry not
  // selected is not kept
  LoadOptions options;
  options.game_filter = "b";
  testing::Loaded loaded = load_text(
      "clrmamepro (\n)\ngame (\n\tname a\n\tyear 1\n\tdisk ( name da )\n)\ngame (\n\tname b\n"
      "\tdisk ( name db )\n)\n",
      options);
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  // Game b gives no year, so a year line here would mean that game a's value had leaked into it.
  EXPECT_EQ(dump_details(loaded.dat), "game b\n  disk db||||\n");
  // Counts db alone; da went with the entry the filter left out.
  EXPECT_EQ(loaded.dat.disk_count, 1);
}

// Starts with a blank because the number of disks is written directly before it, as in "and 2"
// followed by " disks that". The cases below hold only the part between the path and this tail.
constexpr std::string_view k_unkept_tail =
    " disks that this format does not keep; a clrmamepro header block at its start keeps them.\n";

TEST(ClrMameProReader, ClassicListinfoSaysWhatItDoesNotKeep) {
  struct Case {
    const char* label;
    std::string text;
    std::string warning;  // between the path and the tail
  };
  // A ROM counts once however many hashes it has: in the first case a has both md5 and sha1, b has
  // sha1 and c has none, which makes 2. The disks of both games add up to 2, and the sha1 of a
  // disk does not raise the ROM figure. Only keys count, so a game named md5 and a ROM named sha1
  // give no warning.
  const Case cases[] = {
      {"hashes and disks",
       "game (\n\tname a\n\trom ( name a size 1 crc 1 md5 aa sha1 bb )\n\trom ( name b size 1 crc 2 sha1 cc )\n"
       "\trom ( name c size 1 crc 3 )\n\tdisk ( name hd sha1 dd )\n)\n"
       "game (\n\tname b\n\tdisk ( name cd )\n)\n",
       " has 2 ROMs with SHA1 or MD5 hashes and 2"},
      {"md5 alone", "game (\n\tname a\n\trom ( name a md5 aa )\n)\n", " has 1 ROMs with SHA1 or MD5 hashes and 0"},
      {"a disk alone", "game (\n\tname a\n\tdisk ( name hd )\n)\n", " has 0 ROMs with SHA1 or MD5 hashes and 1"},
      {"MESS Listinfo", "machine (\n\tname a\n\trom ( name a sha1 aa )\n)\n",
       " has 1 ROMs with SHA1 or MD5 hashes and 0"},
      {"neither", "game (\n\tname a\n\trom ( name a size 1 crc 1 flags baddump )\n)\n", ""},
      {"a hash as a value only", "game (\n\tname md5\n\trom ( name sha1 size 1 crc 1 )\n)\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir dir;
    // The warning quotes the path of the file, so the text is written to a file whose path the
    // test knows.
    const std::string path = dir.write("in.dat", c.text);
    testing::Loaded loaded = testing::load_file(path);
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    // Compares the whole output, so a case with an empty warning also demands that nothing at all
    // was printed.
    EXPECT_EQ(loaded.messages, c.warning.empty() ? "" : "Warning: " + path + c.warning + std::string(k_unkept_tail));
    // loaded as before: the hash values were passed over as keys
    EXPECT_TRUE(loaded.dat.rom_details.empty());
  }
}

// Game a has a hashed ROM and a disk, but the filter drops it. Only the md5 of game b is left to
// count, which gives 1 and 0 instead of 2 and 1.
TEST(ClrMameProReader, ClassicListinfoCountsOnlyWhatItLoads) {
  LoadOptions options;
  options.game_filter = "b";
  testing::TempDir dir;
  const std::string path = dir.write(
      "in.dat",
      "game (\n\tname a\n\trom ( name a sha1 aa )\n\tdisk ( name hd )\n)\n"
      "game (\n\tname b\n\trom ( name b md5 bb )\n)\n");
  testing::Loaded loaded = testing::load_file(path, options);
  ASSERT_EQ(loaded.result, 0) << loaded.messages;
  EXPECT_EQ(loaded.messages, "Warning: " + path + " has 1 ROMs with SHA1 or MD5 hashes and 0" + std::string(k_unkept_tail));
}

}  // namespace
}  // namespace quern
