/*
 * Checks how a datfile's format is chosen from its text and how the table of formats is laid out.
 * The identification tests write a text to a temporary file, run identify_dat on it and compare
 * the format left in the DatFile and the console messages. The registry tests compare the table
 * with expected rows and then run load_dat through its rows on a path that does not exist. The
 * Sparcade Romlist format lives outside the table, so the registry tests bring it in by hand.
 */
#include "formats/identify.h"

#include <gtest/gtest.h>

#include "dat/text.h"
#include "formats/format_registry.h"
#include "readers/loader.h"
#include "test_support.h"

namespace quern {
namespace {

// What identification left behind, copied out so that it outlives the DatFile and the temporary
// directory. Zero flags stand for no format chosen, and the description is then empty.
struct Identified {
  std::string description;
  uint32_t flags;
  std::string messages;
};

// Runs identification on a real file holding the text. It reads dat.format without a null check,
// so it relies on identify_dat leaving a format set even when nothing matches.
Identified identify_text(const std::string& text) {
  testing::TempDir dir;
  std::string path = dir.write("in.dat", text);
  DatFile dat;
  Console out;
  identify_dat(dat, path, out);
  std::string messages = out.text();
  // paths are temporary: name them by a fixed word
  for (size_t at; (at = messages.find(path)) != std::string::npos;) messages.replace(at, path.size(), "PATH");
  return {dat.format->flags != 0 ? std::string(dat.format->description) : std::string(), dat.format->flags, messages};
}

// Rows are compared by position, so inserting or moving a format fails here, and the checks after
// the loop index rows 1, 2, 11, 12 and 13 directly.
TEST(FormatRegistry, FifteenFormatsInTheirOrder) {
  struct Row {
    const char* description;
    const char* type_name;
    uint32_t flags;
    bool writable;
  };
  const Row expected[] = {
      {"RomCenter Data", "ROMCENTER", 0x1f, true},  {"MAME Listinfo", "LISTINFO", 0x27f, true},
      {"MESS Listinfo", "LISTINFO", 0x27f, true},   {"RAINE Gameinfo", "", 0x27f, false},
      {"Shark Listinfo", "", 0x105, false},         {"Callus Gamelist", "", 0x11, false},
      {"Retrocade Romlist", "", 0x1, false},        {"System16 GCS", "", 0x291, false},
      {"Just For Fun Text", "", 0x5, false},        {"Sparcade RAT File", "", 0x101, false},
      {"JAS Romlist", "", 0x5, false},
      {"Logiqx XML", "XML", 0x47f, true},           {"MAME XML", "", 0x47f, false},
      {"ClrMamePro Listinfo", "LISTINFO", 0x67f, true},
      {"ROM folder", "", 0x40f, false},
  };
  std::span<const DatFormat> registry = format_registry();
  // An ASSERT, because the loop below indexes expected by the registry's size and would run past
  // its end if the registry were longer.
  ASSERT_EQ(registry.size(), std::size(expected));
  for (size_t i = 0; i < registry.size(); ++i) {
    SCOPED_TRACE(expected[i].description);
    EXPECT_EQ(registry[i].description, expected[i].description);
    EXPECT_EQ(registry[i].type_name, expected[i].type_name);
    EXPECT_EQ(registry[i].flags, expected[i].flags);
    // Only whether a writer exists is compared here; which writer it is matters for the Listinfo
    // rows below.
    EXPECT_EQ(registry[i].save != nullptr, expected[i].writable);
  }
  // the two Listinfo writers write alike but are different writers
  EXPECT_NE(registry[1].save, registry[2].save);
  // Row 13 is the third format with the type name LISTINFO, so that name alone does not pick out a
  // writer.
  EXPECT_NE(registry[1].save, registry[13].save);
  EXPECT_NE(registry[2].save, registry[13].save);
  // both XML dialects are read by the one reader
  EXPECT_EQ(registry[11].read.in_parts, registry[12].read.in_parts);
  EXPECT_EQ(registry[11].read.one_pass, registry[12].read.one_pass);
  // This format has its own accessor and is not one of the fifteen rows, so it is checked
  // separately.
  EXPECT_EQ(sparcade_romlist_format().description, "Sparcade Romlist");
  EXPECT_EQ(sparcade_romlist_format().flags, 0x101u);
  EXPECT_EQ(sparcade_romlist_format().save, nullptr);
}

// The loader reads a row's file one way: a line loop, statements or a one
// pass, and in parts only through statements or a load in parts of its own.
TEST(FormatRegistry, EveryRowNamesOneWayToReadAndTheFormatsReadInParts) {
  std::vector<DatFormat> formats(format_registry().begin(), format_registry().end());
  formats.push_back(sparcade_romlist_format());
  std::string in_parts;
  for (const DatFormat& format : formats) {
    SCOPED_TRACE(format.description);
    const DatReader& read = format.read;
    // Each comparison counts as 0 or 1, so the sum is 1 exactly when one of the three ways is set.
    EXPECT_EQ((read.line_loop != nullptr) + (read.statements != nullptr) + (read.one_pass != nullptr), 1);
    // A row with in_parts must have one_pass, and by the check above it then has no statements, so
    // the condition below adds a name for one reason only.
    EXPECT_TRUE(read.in_parts == nullptr || read.one_pass != nullptr);
    if (read.statements != nullptr || read.in_parts != nullptr) append_text(in_parts, format.description, "\n");
  }
  // Names follow registry order, with Sparcade Romlist tried last; it is absent because it has
  // neither statements nor in_parts.
  EXPECT_EQ(in_parts,
            "RomCenter Data\nMAME Listinfo\nMESS Listinfo\nShark Listinfo\nLogiqx XML\nMAME XML\n"
            "ClrMamePro Listinfo\n");
}

// The format is set by hand instead of identified, so each reader meets the missing file itself.
// It must return 1, print one message and add no games.
TEST(FormatRegistry, EveryReaderReportsAFileItCannotOpen) {
  std::vector<DatFormat> formats(format_registry().begin(), format_registry().end());
  formats.push_back(sparcade_romlist_format());
  testing::TempDir dir;
  for (const DatFormat& format : formats) {
    SCOPED_TRACE(format.description);
    DatFile dat;
    dat.path = dir.file("missing.dat");
    dat.format = &format;
    Console out;
    EXPECT_EQ(load_dat(dat, {}, out), 1);
    EXPECT_EQ(out.text(), "Error opening " + dat.path + "\n");
    EXPECT_TRUE(dat.games.empty());
  }
}

// An empty description covers both no match and several matches; the Messages test tells the two
// apart.
TEST(Identification, EachFormatByItsRule) {
  struct Case {
    const char* label;
    std::string text;
    const char* description;  // empty: not identified
  };
  // Near misses sit beside the matches to pin down position, case and blanks. For Shark, the first
  // sixteen characters end at the r, so "Sharp" matches too. An emulator block rules out MAME
  // Listinfo only when it comes before the game block.
  const Case cases[] = {
      {"credits on line three", "x\ny\n[CREDITS]\n", "RomCenter Data"},
      {"credits in lower case", "[credits]\n", ""},
      {"credits indented", " [CREDITS]\n", ""},
      {"game block", "game (\n\tname a\n)\n", "MAME Listinfo"},
      {"resource block", "resource (\n", "MAME Listinfo"},
      {"indented game", "  game (\n", ""},
      {"emulator before game", "emulator (\n)\ngame (\n", ""},
      {"game before emulator", "game (\n)\nemulator (\n", "MAME Listinfo"},
      {"machine block", "machine (\n", "MESS Listinfo"},
      {"game and machine", "game (\n)\nmachine (\n", ""},
      {"raine", "emulator (\n\tname \"Raine\"\n)\n", "RAINE Gameinfo"},
      {"raine with trailing blank", "emulator ( \n\tname \"Raine\"\n", ""},
      {"raine in lower case", "emulator (\n\tname \"raine\"\n", ""},
      {"shark", "emulator ( \"Shark\"\n", "Shark Listinfo"},
      {"shark needs sixteen characters only", "emulator ( \"Sharp\"\n", "Shark Listinfo"},
      {"shark indented", " emulator ( \"Shark\"\n", ""},
      {"callus on line two", "x\nby Callus\n", "Callus Gamelist"},
      {"callus on line one", "Callus\nx\n", ""},
      {"retrocade", "Game: x\n", "Retrocade Romlist"},
      {"retrocade on line two", "\nGame: x\n", ""},
      {"system16", "x\n.game x\n", "System16 GCS"},
      {"just for fun", "### JUST FOR FUN ###\n", "Just For Fun Text"},
      {"sparcade rat", "x\npath: a\n", "Sparcade RAT File"},
      {"jas on line three", "t\n\nDirectory: a\n", "JAS Romlist"},
      {"jas on line two", "t\nDirectory: a\n", ""},
      {"sparcade romlist is never chosen", "Sparcade report\n-----\n", ""},
      {"crlf line ends", "game (\r\n\tname a\r\n)\r\n", "MAME Listinfo"},
      {"logiqx datafile", "<?xml version=\"1.0\"?>\n<datafile>\n", "Logiqx XML"},
      {"mame machine list", "<?xml version=\"1.0\"?>\n<!DOCTYPE mame [\n", "MAME XML"},
      {"both xml roots", "<!DOCTYPE mame>\n<datafile>\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(identify_text(c.text).description, c.description);
  }
}

TEST(Identification, ReadsTenWholeLines) {
  std::string nine_lines(9, '\n');
  EXPECT_EQ(identify_text(nine_lines + "game (\n").description, "MAME Listinfo");
  EXPECT_EQ(identify_text(nine_lines + "\ngame (\n").description, "");
  // a long first line is one line, not several pieces
  EXPECT_EQ(identify_text(std::string(5000, 'x') + "\n" + std::string(8, '\n') + "game (\n").description,
            "MAME Listinfo");
}

TEST(Identification, Messages) {
  EXPECT_EQ(identify_text("").messages, "Can't identify type for 'PATH'\n");
  // The text fits both MAME and MESS Listinfo, and neither is preferred: the flags stay zero as if
  // nothing had matched.
  Identified ambiguous = identify_text("game (\nmachine (\n");
  EXPECT_EQ(ambiguous.messages, "Can't identify type for 'PATH'. Matches more than one type.\n");
  EXPECT_EQ(ambiguous.flags, 0u);
  EXPECT_EQ(identify_text("game (\n").messages, "");

  // identify_text always writes its file, so the missing file needs a direct call. The path is
  // still stored in the DatFile, and the format is a non-null one with zero flags.
  testing::TempDir dir;
  DatFile dat;
  Console out;
  identify_dat(dat, dir.file("missing.dat"), out);
  EXPECT_EQ(out.text(), "Error opening " + dir.file("missing.dat") + "\n");
  EXPECT_EQ(dat.format->flags, 0u);
  EXPECT_EQ(dat.path, dir.file("missing.dat"));
}

}  // namespace
}  // namespace quern
