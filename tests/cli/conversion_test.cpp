/*
 * Checks which output format a conversion chooses and that the way records are released does not
 * alter what it writes. The first test calls the choice directly on datfiles that carry nothing
 * but a format; the second runs whole conversions on a small Listinfo file and reads the output
 * back. Each run there has its own folder and console, so neither can see what the other left.
 */
#include "cli/conversion.h"

#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "formats/format_registry.h"
#include "test_support.h"

namespace quern {
namespace {

// Sets just the format, a pointer to the entry the test helper returns, and leaves the games and
// header empty.
DatFile identified_as(std::string_view description) {
  DatFile dat;
  dat.format = &testing::registry_format(description);
  return dat;
}

TEST(Conversion, OutputFormatChoice) {
  struct Case {
    const char* input;
    const char* plain;
    const char* with_game;
    const char* listinfo;
    const char* romcenter;
  };
  // Without options RomCenter input becomes MAME Listinfo and the others become RomCenter.
  // Selecting a game keeps the input's own format, except for RAINE Gameinfo, which still becomes
  // RomCenter.
  const Case table[] = {
      // -f LISTINFO takes the last entry of that type name, whose writer writes as the others do
      {"RomCenter Data", "MAME Listinfo", "RomCenter Data", "ClrMamePro Listinfo", "RomCenter Data"},
      {"MAME Listinfo", "RomCenter Data", "MAME Listinfo", "ClrMamePro Listinfo", "RomCenter Data"},
      {"MESS Listinfo", "RomCenter Data", "MESS Listinfo", "ClrMamePro Listinfo", "RomCenter Data"},
      {"RAINE Gameinfo", "RomCenter Data", "RomCenter Data", "ClrMamePro Listinfo", "RomCenter Data"},
      {"ClrMamePro Listinfo", "RomCenter Data", "ClrMamePro Listinfo", "ClrMamePro Listinfo", "RomCenter Data"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.input);
    DatFile dat = identified_as(c.input);
    EXPECT_EQ(choose_output_format(dat, false, "").description, c.plain);
    EXPECT_EQ(choose_output_format(dat, true, "").description, c.with_game);
    EXPECT_EQ(choose_output_format(dat, false, "LISTINFO").description, c.listinfo);
    EXPECT_EQ(choose_output_format(dat, true, "LISTINFO").description, c.listinfo);
    EXPECT_EQ(choose_output_format(dat, false, "ROMCENTER").description, c.romcenter);
    // An unknown name falls back to the choice made without -f. The plain call is then repeated to
    // show that the earlier choices left no trace in dat.
    EXPECT_EQ(choose_output_format(dat, false, "NOSUCH").description, c.plain);
    EXPECT_EQ(choose_output_format(dat, false, "").description, c.plain);
  }
}

// Only the program leaves its records to the exit; a parsed command line
// frees them, and the output is the same either way.
TEST(Conversion, RecordsLeftToTheExitChangeNothingWritten) {
  EXPECT_EQ(parse_command_line({"-f", "ROMCENTER", "-o", "out.rc", "in.dat"}, stderr).records_at_end,
            RecordsAtEnd::freed);
  const std::string listinfo =
      "game (\n\tname pacman\n\tdescription \"Pac-Man\"\n\trom ( name pm1.6e size 4096 crc c1e6ab10 )\n)\n\n";
  std::string romcenter_games;
  // Every field is followed by the separator byte 0xAC, and the first is empty, so the line begins
  // with one. The game has no parent, and its name and description each appear twice.
  for (const char* field : {"", "pacman", "Pac-Man", "pacman", "Pac-Man", "pm1.6e", "c1e6ab10", "N", "O", "4096"}) {
    romcenter_games += field;
    romcenter_games += '\xac';
  }
  romcenter_games += '\n';
  // Both ways must give the same bytes, so the expected line is built once, outside the loop.
  for (RecordsAtEnd records : {RecordsAtEnd::freed, RecordsAtEnd::left_to_exit}) {
    SCOPED_TRACE(records == RecordsAtEnd::freed ? "freed" : "left to the exit");
    testing::TempDir dir;
    const std::string input = dir.write("in.dat", listinfo);
    const std::string output = dir.file("out.rc");
    Console out;
    EXPECT_EQ(run_conversion(input, {}, output, "w", "ROMCENTER", 0, out, records), 0);
    const std::string written = testing::read_file(output);
    EXPECT_TRUE(written.ends_with("[GAMES]\n" + romcenter_games)) << written;
    EXPECT_TRUE(out.text().ends_with("All done!\n")) << out.text();
  }
}

}  // namespace
}  // namespace quern
