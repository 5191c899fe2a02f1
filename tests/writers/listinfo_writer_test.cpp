#include <gtest/gtest.h>

#include "test_support.h"
#include "writers/writers.h"

namespace quern {
namespace {

struct Saved {
  int result;
  std::string file;
  std::string messages;
};

Saved save_text(const std::string& listinfo, std::string_view mode = "w", const std::string& existing = "") {
  testing::Loaded loaded = testing::load_text(listinfo);
  testing::TempDir dir;
  std::string path = dir.file("out.dat");
  if (!existing.empty()) testing::write_file(path, existing);
  Console out;
  int result = save_listinfo(loaded.dat, path, mode, out);
  std::string messages = out.text();
  for (size_t at; (at = messages.find(path)) != std::string::npos;) messages.replace(at, path.size(), "OUT");
  return {result, testing::read_file(path), messages};
}

TEST(ListinfoWriter, WritesEveryStatementItKeeps) {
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

TEST(ListinfoWriter, BareValuesAndEmptyCrc) {
  DatFile dat;
  GameRecord game;
  game.name = "tab\tname";
  game.roms = 0;
  dat.games.push_back(game);
  dat.roms.push_back(RomRecord{"r", "", "7", "", k_none});
  testing::TempDir dir;
  Console out;
  EXPECT_EQ(save_listinfo(dat, dir.file("o"), "w", out), 0);
  EXPECT_EQ(testing::read_file(dir.file("o")),
            "game (\n\tname tab\tname\n\tdescription \"\"\n\trom ( name r size 7 crc  )\n)\n\n");
  EXPECT_EQ(out.text(), "Writing " + dir.file("o") + " in MAME Listinfo format...\n\nAll done!\n");
}

TEST(ListinfoWriter, AppendsAfterExistingContent) {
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
  save_mess_listinfo(loaded.dat, dir.file("mame"), "a", mess_out);
  std::string once = "game (\n\tname a\n\tdescription \"\"\n\trom ( name r size 1 crc 00000002 )\n)\n\n";
  EXPECT_EQ(testing::read_file(dir.file("mame")), once + once);
  EXPECT_EQ(mess_out.text(), "Appending to " + dir.file("mame") + " in MAME Listinfo format...\n\nAll done!\n");
}

TEST(ListinfoWriter, ReadingBackGivesTheSameRecords) {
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
  testing::Loaded loaded = testing::load_file(dir.write("in.dat", "game (\n name a\n rom ( name r crc 1 )\n)\n"));
  {
    Console out;
    EXPECT_EQ(save_listinfo(loaded.dat, dir.file("no/such/dir.dat"), "w", out), 1);
    EXPECT_EQ(out.text(), "Error opening " + dir.file("no/such/dir.dat") + "\n");
  }
  {
    Console out;
    EXPECT_EQ(save_listinfo(loaded.dat, "/dev/full", "w", out), 1);
    EXPECT_EQ(out.text(),
              "Writing /dev/full in MAME Listinfo format...\n"
              "\nWarnings:\n\n1) 1 ROMs don't specify their size.\n"
              "Error writing /dev/full\n");
  }
  {
    Console out;
    EXPECT_EQ(save_listinfo(loaded.dat, loaded.dat.path, "w", out), 1);
    EXPECT_EQ(out.text(), "Error: " + loaded.dat.path + " is also an input datfile\n");
  }
}

}  // namespace
}  // namespace quern
