/*
 * Saves datfiles as Listinfo and compares the written bytes, the console messages and the returned
 * result with exact expectations. Input comes either from Listinfo text that is loaded first or
 * from records built with HashDat, which stand for formats with hashes. Those formats get a header
 * block, extra ROM and disk pieces and replacement of characters that Listinfo cannot hold, while
 * classic ones are written as stored. Several tests load the written file again and compare the
 * dumps, so writer and reader have to agree on quoting and on absent values.
 */
#include <gtest/gtest.h>

#include "dat/text.h"
#include "test_support.h"
#include "writers/hash_dat.h"
#include "writers/writers.h"

namespace quern {
namespace {

using testing::disk;
using testing::HashDat;
using testing::made_by;
using testing::named;
using testing::rom;

// The result is 0 for a finished save and 1 for a failed one; a save that only warns still gives
// 0.
struct Saved {
  int result;
  std::string file;
  std::string messages;
};

// Loads the text, saves it in a fresh directory and collects what came out. Content in existing is
// put in the file beforehand, which matters for mode "a"; when it is empty no file is made first.
Saved save_text(const std::string& listinfo, std::string_view mode = "w", const std::string& existing = "") {
  testing::Loaded loaded = testing::load_text(listinfo);
  testing::TempDir dir;
  std::string path = dir.file("out.dat");
  if (!existing.empty()) testing::write_file(path, existing);
  Console out;
  int result = save_listinfo(loaded.dat, path, mode, out);
  std::string messages = out.text();
  // The temporary path differs between runs, so a fixed word takes its place. The search starts
  // over after each replacement and ends because "OUT" does not contain the path.
  for (size_t at; (at = messages.find(path)) != std::string::npos;) messages.replace(at, path.size(), "OUT");
  return {result, testing::read_file(path), messages};
}

TEST(ListinfoWriter, WritesEveryStatementItKeeps) {
  // The inner quote ends the resource's description, so only "Say " with its trailing blank is
  // loaded and written. CRC 2 comes out with eight digits as 00000002, and the one ROM without a
  // size is the resource's, hence the count of 1 in the warning.
  Saved saved = save_text(
      "game (\n name \"pac man\"\n description \"Pac-Man\"\n cloneof \"the parent\"\n romof \"the parent\"\n"
      " rom ( name \"a b\" merge \"c d\" size 1 crc 2 )\n rom ( name t size 3 crc 4 )\n"
      " sampleof \"the parent\"\n sample \"x y.wav\"\n)\n"
      "game (\n name \"the parent\"\n description \"P\"\n)\n"
      "resource (\n name bios\n description \"Say \"hi\"\"\n rom ( name r merge r crc 5 )\n)\n");
  EXPECT_EQ(saved.result, 0);
  EXPECT_EQ(saved.file,
            "game (\n"
            "\tname \"pac man\"\n"
            "\tdescription \"Pac-Man\"\n"
            "\tcloneof \"the parent\"\n"
            "\tromof \"the parent\"\n"
            "\trom ( name \"a b\" merge \"c d\" size 1 crc 00000002 )\n"
            "\trom ( name t size 3 crc 00000004 )\n"
            "\tsampleof the parent\n"  // never quoted
            "\tsample \"x y.wav\"\n"
            ")\n\n"
            "game (\n"
            "\tname \"the parent\"\n"
            "\tdescription \"P\"\n"
            ")\n\n"
            "resource (\n"
            "\tname bios\n"
            "\tdescription \"Say \"\n"
            "\trom ( name r merge r crc 00000005 )\n"
            ")\n\n");
  EXPECT_EQ(saved.messages,
            "Writing OUT in MAME Listinfo format...\n"
            "\nWarnings:\n\n"
            "1) 1 ROMs don't specify their size.\n"
            "\nAll done!\n");
}

// In a classic datfile a blank makes the writer quote a name but a tab does not. An empty merge or
// CRC drops its keyword as well, whereas an empty description is still written as a pair of
// quotes.
TEST(ListinfoWriter, BareValuesAndEmptyCrc) {
  DatFile dat;
  GameRecord game;
  game.name = "tab\tname";
  // Index 0 is a real link, to the ROM pushed below; k_none is what marks the end of a chain.
  game.roms = 0;
  dat.games.push_back(game);
  dat.roms.push_back(RomRecord{"r", "", "7", "", k_none});
  testing::TempDir dir;
  Console out;
  EXPECT_EQ(save_listinfo(dat, dir.file("o"), "w", out), 0);
  EXPECT_EQ(testing::read_file(dir.file("o")),
            "game (\n\tname tab\tname\n\tdescription \"\"\n\trom ( name r size 7 )\n)\n\n");
  EXPECT_EQ(out.text(), "Writing " + dir.file("o") + " in MAME Listinfo format...\n\nAll done!\n");
}

TEST(ListinfoWriter, EmptyCrcReadsBackEmpty) {
  // as datfiles that list one zip per game, without size or CRC, have it
  const std::string text = "game (\n name a\n rom ( name \"a b.zip\" )\n rom ( name c merge c size 4 )\n)\n";
  testing::Loaded first = testing::load_text(text);
  ASSERT_EQ(first.result, 0) << first.messages;
  ASSERT_EQ(first.dat.roms.size(), 2u);
  // Absent must stay apart from zero: were the CRC filled in as 00000000, the file would claim a
  // checksum the input never gave.
  EXPECT_EQ(first.dat.roms[0].crc, "");
  testing::TempDir dir;
  Console out;
  ASSERT_EQ(save_listinfo(first.dat, dir.file("round.dat"), "w", out), 0);
  EXPECT_EQ(testing::read_file(dir.file("round.dat")),
            "game (\n\tname a\n\tdescription \"\"\n\trom ( name \"a b.zip\" )\n\trom ( name c merge c size 4 )\n)\n\n");
  testing::Loaded second = testing::load_file(dir.file("round.dat"));
  ASSERT_EQ(second.result, 0) << second.messages;
  EXPECT_EQ(testing::dump_dat(second.dat), testing::dump_dat(first.dat));
  EXPECT_EQ(second.dat.roms[0].crc, "");
  EXPECT_EQ(second.dat.roms[1].crc, "");
}

TEST(ListinfoWriter, RealDatfileWithoutCrcsReadsBackTheSame) {
  const std::string real = testing::realdat_path("lr-old-mame-nosize.dat");
  // The real datfile may be absent from a checkout, which skips the test and does not fail it.
  if (real.empty()) GTEST_SKIP() << "real datfiles are not present";
  testing::Loaded first = testing::load_file(real);
  ASSERT_EQ(first.result, 0) << first.messages;
  // Guards the comparison below, since two nearly empty dumps would also be equal.
  ASSERT_GT(first.dat.roms.size(), 1000u);
  EXPECT_EQ(first.dat.roms[0].crc, "");
  testing::TempDir dir;
  Console out;
  ASSERT_EQ(save_listinfo(first.dat, dir.file("round.dat"), "w", out), 0);
  testing::Loaded second = testing::load_file(dir.file("round.dat"));
  ASSERT_EQ(second.result, 0) << second.messages;
  EXPECT_EQ(testing::dump_dat(second.dat), testing::dump_dat(first.dat));
}

// The header block of a format with hashes read from in.xml, which has no header fields.
constexpr std::string_view k_in_xml_header = "clrmamepro (\n\tname \"in\"\n\tdescription \"in\"\n)\n\n";

// The file written, after that header block; warnings are the messages
// between the progress line and "All done!".
std::string written(const DatFile& dat, const std::string& warnings = "") {
  // The checks here are EXPECT because the ASSERT macros return without a value and do not compile
  // in a function that returns a string.
  testing::TempDir dir;
  Console out;
  EXPECT_EQ(save_listinfo(dat, dir.file("out.dat"), "w", out), 0);
  EXPECT_EQ(out.text(),
            "Writing " + dir.file("out.dat") + " in MAME Listinfo format...\n" + warnings + "\nAll done!\n");
  std::string file = testing::read_file(dir.file("out.dat"));
  EXPECT_TRUE(file.starts_with(k_in_xml_header)) << file;
  // Without the expected header the whole file is returned, so the caller's comparison shows what
  // was written instead.
  return file.starts_with(k_in_xml_header) ? file.substr(k_in_xml_header.size()) : file;
}

TEST(ListinfoWriter, RomPiecesOfFormatsWithHashes) {
  const std::string sha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
  const std::string md5 = "d41d8cd98f00b204e9800998ecf8427e";
  // sizeless is the number of ROMs the size warning should count; 0 means that no warning is
  // expected.
  struct Case {
    const char* label;
    RomRecord rom;
    RomDetails details;
    std::string line;
    int sizeless = 0;
  };
  // Empty pieces drop out together with their keyword, and the rest keep the order name, merge,
  // size, crc, md5, sha1, flags. Unlike in a classic datfile, a tab is enough to quote a value
  // here. The status is passed through whatever its text, so "bad dump" is quoted like any other
  // value with a blank.
  const Case cases[] = {
      {"every piece", rom("a.bin", "p.bin", "1024", "0a1b2c3d"), {md5, sha1, "baddump"},
       "\trom ( name a.bin merge p.bin size 1024 crc 0a1b2c3d md5 " + md5 + " sha1 " + sha1 + " flags baddump )\n"},
      {"good: no flags", rom("g.bin", "", "16", "12345678"), {"", sha1, ""},
       "\trom ( name g.bin size 16 crc 12345678 sha1 " + sha1 + " )\n"},
      {"nodump: no crc, no sha1", rom("n.bin", "", "512", ""), {"", "", "nodump"},
       "\trom ( name n.bin size 512 flags nodump )\n"},
      {"md5 alone", rom("m.bin", "", "2", "00000001"), {md5, "", ""},
       "\trom ( name m.bin size 2 crc 00000001 md5 " + md5 + " )\n"},
      {"any status is kept as written", rom("v.bin", "", "3", ""), {"", "", "verified"},
       "\trom ( name v.bin size 3 flags verified )\n"},
      {"blanks and tabs quote", rom("a b.bin", "c d.bin", "8", "ffffffff"), {"x y", "p\tq", "bad dump"},
       "\trom ( name \"a b.bin\" merge \"c d.bin\" size 8 crc ffffffff md5 \"x y\" sha1 \"p\tq\" flags \"bad dump\" )\n"},
      {"nothing but a name", rom("z.bin", "", "", ""), {}, "\trom ( name z.bin )\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HashDat dat;
    dat.game(named("g", "G"), {{c.rom, c.details}});
    // For the last case this gives "1) 1 ROMs don't specify their size."; the first 1 numbers the
    // warning, the second counts the ROMs.
    const std::string warnings =
        c.sizeless == 0 ? "" : cat("\nWarnings:\n\n1) ", c.sizeless, " ROMs don't specify their size.\n");
    EXPECT_EQ(written(dat.dat(), warnings), "game (\n\tname g\n\tdescription \"G\"\n" + c.line + ")\n\n");
  }
}

TEST(ListinfoWriter, YearManufacturerAndDisksOfFormatsWithHashes) {
  GameRecord clone = named("pacmanf", "Pac-Man (speedup hack)");
  clone.cloneof = "puckman";
  clone.romof = "puckman";
  clone.sampleof = "pacman";
  GameRecord bios = named("neogeo", "Neo-Geo");
  // This flag turns the block's opening word from game into resource.
  bios.flags = GAME_RESOURCE;
  HashDat dat;
  // The sample is chained on before the next game is added, as it goes to whichever game is last.
  // In the file the disks follow the ROMs, and sampleof and the samples come after both.
  dat.game(clone,
           {{rom("pacman.6e", "pacman.6e", "4096", "c1e6ab10"), {"", "e87e059c5be45753f7e9f33dff851f16d6751181", ""}},
            {rom("pacman.6f", "", "4096", ""), {"", "", "nodump"}}},
           made_by("1981", "Namco (Midway license)"),
           {disk("disk one", "parent disk", "0123456789abcdef0123456789abcdef", "f00d", "baddump"), disk("d2")})
      .sample("eat.wav");
  dat.game(named("nodetails", "No details"), {{rom("r", "", "1", "00000001")}});
  // An empty year leaves no year line, and in the game after this one an empty manufacturer leaves
  // none either. The manufacturer is quoted even as the single word "Sega", while a year without
  // blanks stays bare.
  dat.game(named("yearless", "Only a maker"), {}, made_by("", "Sega"), {disk("cd", "", "", "", "nodump")});
  dat.game(bios, {}, made_by("19??", ""));
  EXPECT_EQ(written(dat.dat()),
            "game (\n"
            "\tname pacmanf\n"
            "\tdescription \"Pac-Man (speedup hack)\"\n"
            "\tyear 1981\n"
            "\tmanufacturer \"Namco (Midway license)\"\n"
            "\tcloneof puckman\n"
            "\tromof puckman\n"
            "\trom ( name pacman.6e merge pacman.6e size 4096 crc c1e6ab10 sha1 "
            "e87e059c5be45753f7e9f33dff851f16d6751181 )\n"
            "\trom ( name pacman.6f size 4096 flags nodump )\n"
            "\tdisk ( name \"disk one\" merge \"parent disk\" md5 0123456789abcdef0123456789abcdef sha1 f00d "
            "flags baddump )\n"
            "\tdisk ( name d2 )\n"
            "\tsampleof pacman\n"
            "\tsample eat.wav\n"
            ")\n\n"
            "game (\n"
            "\tname nodetails\n"
            "\tdescription \"No details\"\n"
            "\trom ( name r size 1 crc 00000001 )\n"
            ")\n\n"
            "game (\n"
            "\tname yearless\n"
            "\tdescription \"Only a maker\"\n"
            "\tmanufacturer \"Sega\"\n"
            "\tdisk ( name cd flags nodump )\n"
            ")\n\n"
            "resource (\n"
            "\tname neogeo\n"
            "\tdescription \"Neo-Geo\"\n"
            "\tyear 19??\n"
            ")\n\n");
}

// dump_dat shows no hashes, status or disks, so the match proves that these extra pieces do not
// disturb the name, merge, size and CRC around them when the file is read.
TEST(ListinfoWriter, HashesAndDisksReadBackAsTheSameListinfoRecords) {
  GameRecord clone = named("c", "Clone game");
  clone.cloneof = "p";
  clone.romof = "p";
  HashDat dat;
  dat.game(named("p", "Parent"),
           {{rom("a b", "", "10", "0000abcd"), {"d41d8cd98f00b204e9800998ecf8427e", "da39a3ee", "baddump"}},
            {rom("n", "", "20", ""), {"", "", "nodump"}}},
           made_by("1990", "Maker Inc"), {disk("hd", "", "", "f00d")});
  // A status of two words is the harder case for reading back, as its quotes have to hold it
  // together before the closing bracket.
  dat.game(clone, {{rom("a b", "a b", "10", "0000abcd"), {"", "", "bad dump"}}});
  testing::TempDir dir;
  Console out;
  ASSERT_EQ(save_listinfo(dat.dat(), dir.file("round.dat"), "w", out), 0);
  testing::Loaded back = testing::load_file(dir.file("round.dat"));
  ASSERT_EQ(back.result, 0) << back.messages;
  // The last field is the game's flags after loading: 2 for p, which c names in cloneof, and 0 for
  // c itself.
  EXPECT_EQ(testing::dump_dat(back.dat),
            "game p|Parent||||2\n"
            "  rom a b||10|0000abcd\n"
            "  rom n||20|\n"
            "game c|Clone game|p|p||0\n"
            "  rom a b|a b|10|0000abcd\n");
}

TEST(ListinfoWriter, AppendsAfterExistingContent) {
  // The new block starts directly after the old content, with no separator added, and the progress
  // line says "Appending to" where mode "w" says "Writing".
  Saved saved = save_text("game (\n name a\n)\n", "a", "earlier\n");
  EXPECT_EQ(saved.file, "earlier\ngame (\n\tname a\n\tdescription \"\"\n)\n\n");
  EXPECT_EQ(saved.messages, "Appending to OUT in MAME Listinfo format...\n\nAll done!\n");
}

TEST(ListinfoWriter, MessWriterWritesTheSameBytes) {
  testing::Loaded loaded = testing::load_text("game (\n name a\n rom ( name r size 1 crc 2 )\n)\n");
  testing::TempDir dir;
  Console mame_out;
  Console mess_out;
  save_listinfo(loaded.dat, dir.file("mame"), "w", mame_out);
  // Appending to the first writer's file lets one comparison cover both: the content has to be the
  // same block twice. The message names the MAME format for this writer too.
  save_mess_listinfo(loaded.dat, dir.file("mame"), "a", mess_out);
  std::string once = "game (\n\tname a\n\tdescription \"\"\n\trom ( name r size 1 crc 00000002 )\n)\n\n";
  EXPECT_EQ(testing::read_file(dir.file("mame")), once + once);
  EXPECT_EQ(mess_out.text(), "Appending to " + dir.file("mame") + " in MAME Listinfo format...\n\nAll done!\n");
}

TEST(ListinfoWriter, ReadingBackGivesTheSameRecords) {
  // Covers values that are easily lost on the way: leading blanks in a description, names with
  // blanks, and romof and sampleof naming games that the text does not hold. The CRCs 1 and abc
  // are padded when loaded, so the padded file gives an equal dump.
  const std::string text =
      "game (\n name \"a b\"\n description \"  Lead\"\n romof neogeo\n rom ( name \"x y\" merge z size 10 crc 1 )\n"
      " sampleof s\n sample q.wav\n)\n"
      "game (\n name c\n description \"C\"\n cloneof \"a b\"\n romof \"a b\"\n rom ( name r size 2 crc abc )\n)\n";
  testing::Loaded first = testing::load_text(text);
  testing::TempDir dir;
  Console out;
  ASSERT_EQ(save_listinfo(first.dat, dir.file("round.dat"), "w", out), 0);
  testing::Loaded second = testing::load_file(dir.file("round.dat"));
  ASSERT_EQ(second.result, 0) << second.messages;
  EXPECT_EQ(testing::dump_dat(second.dat), testing::dump_dat(first.dat));
}

TEST(ListinfoWriter, OpenAndWriteFailures) {
  testing::TempDir dir;
  // Loaded from a real file so that dat.path can serve as the output in the last block. The ROM
  // has no size, which is why the second block expects a warning.
  testing::Loaded loaded = testing::load_file(dir.write("in.dat", "game (\n name a\n rom ( name r crc 1 )\n)\n"));
  {
    Console out;
    // The directory does not exist, so opening fails and the progress line is not printed.
    EXPECT_EQ(save_listinfo(loaded.dat, dir.file("no/such/dir.dat"), "w", out), 1);
    EXPECT_EQ(out.text(), "Error opening " + dir.file("no/such/dir.dat") + "\n");
  }
  {
    Console out;
    // On Linux this device opens normally and refuses the data with a disk-full error. Progress
    // and warnings are therefore out before the failure, and the error line takes the place of
    // "All done!".
    EXPECT_EQ(save_listinfo(loaded.dat, "/dev/full", "w", out), 1);
    EXPECT_EQ(out.text(),
              "Writing /dev/full in MAME Listinfo format...\n"
              "\nWarnings:\n\n1) 1 ROMs don't specify their size.\n"
              "Error writing /dev/full\n");
  }
  {
    Console out;
    // Writing over an input datfile is refused with a message of its own, before any progress
    // line.
    EXPECT_EQ(save_listinfo(loaded.dat, loaded.dat.path, "w", out), 1);
    EXPECT_EQ(out.text(), "Error: " + loaded.dat.path + " is also an input datfile\n");
  }
}

}  // namespace
}  // namespace quern

namespace quern {
namespace {

TEST(ListinfoWriter, HeaderBlockOfAFormatWithHashes) {
  struct Case {
    const char* label;
    std::vector<HeaderField> header;
    std::vector<HeaderField> settings;
    std::string block;
  };
  // The output order is fixed and does not follow the input: version and comment are given first
  // but come after name and description, and header precedes forcepacking. The file name fills in
  // name and description only when there are no fields at all, so a lone name gets no description,
  // while settings by themselves still get "in" for both.
  const Case cases[] = {
      {"no fields: the input's file name", {}, {}, std::string(k_in_xml_header)},
      {"the fields in their order, every value quoted",
       {{"version", "1"}, {"comment", "c"}, {"name", "Set"}, {"author", "A"}, {"description", "The set"}},
       {},
       "clrmamepro (\n\tname \"Set\"\n\tdescription \"The set\"\n\tversion \"1\"\n\tauthor \"A\"\n"
       "\tcomment \"c\"\n)\n\n"},
      {"the clrmamepro settings last",
       {{"name", "n"}},
       {{"forcepacking", "zip"}, {"header", "h.xml"}},
       "clrmamepro (\n\tname \"n\"\n\theader \"h.xml\"\n\tforcepacking \"zip\"\n)\n\n"},
      {"settings without fields", {}, {{"forcemerging", "full"}},
       "clrmamepro (\n\tname \"in\"\n\tdescription \"in\"\n\tforcemerging \"full\"\n)\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HashDat hashes;
    hashes.game(named("g", "G"), {});
    // A copy, because HashDat hands out its datfile as const and has no calls for the header.
    DatFile dat = hashes.dat();
    dat.header = c.header;
    dat.header_settings = c.settings;
    testing::TempDir dir;
    Console out;
    ASSERT_EQ(save_listinfo(dat, dir.file("out.dat"), "w", out), 0);
    EXPECT_EQ(testing::read_file(dir.file("out.dat")), c.block + "game (\n\tname g\n\tdescription \"G\"\n)\n\n");
  }
}

TEST(ListinfoWriter, TextsOfAFormatWithHashesReadBackWhole) {
  // Left as it is, the description's second line could be read as the end of the block and its
  // third as the start of another game.
  GameRecord game = named("two\nlines", "Say \"hi\"\r\n)\ngame (");
  // The parent's name below holds the same quotes, so both turn into 'quoted' and the clone still
  // finds its parent.
  game.cloneof = "\"quoted\"";
  game.sampleof = "s\nt";
  HashDat hashes;
  hashes.game(game, {{rom("", "", "1", "00000001"), {}}, {rom("a\"b", "", "", "00000002"), {"", "", ""}}},
              made_by("19 80", "Maker \"X\""), {disk("")})
      .sample("hit\r.wav");
  hashes.game(named("\"quoted\"", "Parent"), {});
  DatFile dat = hashes.dat();
  // With this one field present the block holds only the comment; the name is not filled in from
  // the file name.
  dat.header.push_back(HeaderField{"comment", "one\ntwo"});
  testing::TempDir dir;
  Console out;
  ASSERT_EQ(save_listinfo(dat, dir.file("out.dat"), "w", out), 0);
  // Each carriage return or line feed becomes one blank, so the "\r\n" in the description leaves
  // two, and double quotes inside quoted values become single ones. An empty ROM or disk name is
  // written as a pair of quotes, which keeps the next keyword from being taken for the name.
  EXPECT_EQ(testing::read_file(dir.file("out.dat")),
            "clrmamepro (\n\tcomment \"one two\"\n)\n\n"
            "game (\n"
            "\tname \"two lines\"\n"
            "\tdescription \"Say 'hi'  ) game (\"\n"
            "\tyear \"19 80\"\n"
            "\tmanufacturer \"Maker 'X'\"\n"
            "\tcloneof \"'quoted'\"\n"
            "\trom ( name \"\" size 1 crc 00000001 )\n"
            "\trom ( name a\"b crc 00000002 )\n"
            "\tdisk ( name \"\" )\n"
            "\tsampleof \"s t\"\n"
            "\tsample hit .wav\n"
            ")\n\n"
            "game (\n\tname \"'quoted'\"\n\tdescription \"Parent\"\n)\n\n");
  // numbered after the size warning; a quote in a bare value stays
  EXPECT_EQ(out.text(), "Writing " + dir.file("out.dat") +
                            " in MAME Listinfo format...\n\nWarnings:\n\n"
                            "1) 1 ROMs don't specify their size.\n"
                            "2) 8 texts held characters that Listinfo cannot represent; they were replaced.\n"
                            "\nAll done!\n");
  testing::Loaded back = testing::load_file(dir.file("out.dat"));
  ASSERT_EQ(back.result, 0) << back.messages;
  // The file is recognised as the format that has a header block, so year, manufacturer and disks
  // are loaded as well.
  EXPECT_EQ(back.dat.format->description, "ClrMamePro Listinfo");
  EXPECT_EQ(testing::dump_dat(back.dat),
            "game two lines|Say 'hi'  ) game (|'quoted'||s t|0\n"
            "  rom ||1|00000001\n"
            "  rom a\"b|||00000002\n"
            "  sample hit .wav\n"
            "game 'quoted'|Parent||||2\n");
  // The parent game is missing here because dump_details shows only games with such details. The
  // disk line is all separators, as its name and the other fields are empty.
  EXPECT_EQ(testing::dump_details(back.dat),
            "header comment=one two\ngame two lines\n  year 19 80|Maker 'X'\n  disk ||||\n");
}

TEST(ListinfoWriter, ClassicTextsAreWrittenAsStored) {
  // the same odd texts from a classic format: no header, no quotes added, no warning
  Saved saved = save_text("game (\n name a\"b\n description \"x\n rom ( name \"\" size 1 crc 1 )\n)\n");
  // The unclosed description is stored as x and gets both quotes when written. The empty ROM name
  // goes out bare, which leaves two blanks before size, in contrast to the pair of quotes that a
  // format with hashes gets.
  EXPECT_EQ(saved.file, "game (\n\tname a\"b\n\tdescription \"x\"\n\trom ( name  size 1 crc 00000001 )\n)\n\n");
  EXPECT_EQ(saved.messages, "Writing OUT in MAME Listinfo format...\n\nAll done!\n");
}

}  // namespace
}  // namespace quern
