#include "cli/conversion.h"

#include <gtest/gtest.h>

#include "formats/format_registry.h"

namespace quern {
namespace {

DatFile identified_as(std::string_view description) {
  DatFile dat;
  for (const DatFormat& format : format_registry()) {
    if (format.description == description) {
      dat.description.assign(format.description);
      dat.format_flags = format.flags;
      dat.load = format.load;
      dat.save = format.save;
    }
  }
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
  const Case table[] = {
      {"RomCenter Data", "MAME Listinfo", "RomCenter Data", "MESS Listinfo", "RomCenter Data"},
      {"MAME Listinfo", "RomCenter Data", "MAME Listinfo", "MESS Listinfo", "RomCenter Data"},
      {"MESS Listinfo", "RomCenter Data", "MESS Listinfo", "MESS Listinfo", "RomCenter Data"},
      {"RAINE Gameinfo", "RomCenter Data", "RomCenter Data", "MESS Listinfo", "RomCenter Data"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.input);
    DatFile dat = identified_as(c.input);
    EXPECT_EQ(choose_output_format(dat, false, "").description, c.plain);
    EXPECT_EQ(choose_output_format(dat, true, "").description, c.with_game);
    EXPECT_EQ(choose_output_format(dat, false, "LISTINFO").description, c.listinfo);
    EXPECT_EQ(choose_output_format(dat, true, "LISTINFO").description, c.listinfo);
    EXPECT_EQ(choose_output_format(dat, false, "ROMCENTER").description, c.romcenter);
    EXPECT_EQ(choose_output_format(dat, false, "NOSUCH").description, c.plain);
    EXPECT_EQ(choose_output_format(dat, false, "").description, c.plain);
  }
}

}  // namespace
}  // namespace quern
