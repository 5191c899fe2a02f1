// The records a comparison keeps for its report and fixdat, on datfiles
// built in code: one object per log line, renames folded in, the same
// whatever the number of threads.
#include <gtest/gtest.h>

#include "compare/report.h"
#include "compare_fixtures.h"
#include "dat/output_file.h"
#include "test_support.h"

namespace quern {
namespace {

using testing::GameSpec;
using testing::make_dat;
using testing::read_file;

// Follows a comparison into the report it leaves behind. report_of runs compare_loaded_dats with a
// ComparisonReport attached, lets write_json_report turn that into a file, and hands back the log,
// the JSON, the console text and the status; difference_lines and summary_count then cut single
// facts out of the JSON text. The tests check that report objects answer to log lines, except that
// the two missing lines of a rename become one object. The report is written after the comparison,
// from the same two datfiles.
constexpr uint32_t k_listinfo = 0x27f;
constexpr uint32_t k_xml = 0x47f;
// A case with flags 0x105 expects the mode alternative names and one with 0x5 expects names, so
// 0x100 is the bit that switches the mode.
constexpr uint32_t k_shark = 0x105;

// What one run leaves, held as strings so that it outlasts the temporary directory the files were
// written to.
struct Reported {
  std::string log;
  std::string json;
  std::string out;
  // Starts at a value that cannot pass for the 0 the tests expect from write_json_report.
  int status = -1;
};

// Keeps the steps in the order they depend on: the switches of the report are set first, the
// comparison fills the log and the report, the log is closed so that its text is in the file
// before read_file looks, and the JSON is written from the finished report. Everything is read
// back before dir goes out of scope.
Reported report_of(const DatFile& first, const DatFile& second, unsigned threads = 1) {
  testing::TempDir dir;
  Reported result;
  Console out;
  ComparisonReport report;
  report.report_texts = true;
  report.fixdat = true;
  OutputFile log;
  // EXPECT and not ASSERT, because the ASSERT macros return without a value and do not compile in
  // a function that returns a Reported. After a failed open the test is marked as failed and the
  // run goes on.
  EXPECT_TRUE(log.open(dir.file("log.txt"), "w", {}, out));
  compare_loaded_dats(first, second, log, threads, out, &report);
  EXPECT_TRUE(log.close());
  result.status = write_json_report(first, second, report, dir.file("r.json"), out);
  result.log = read_file(dir.file("log.txt"));
  result.json = read_file(dir.file("r.json"));
  result.out = out.text();
  return result;
}

// The lines of the report's differences array.
std::vector<std::string> difference_lines(const std::string& json) {
  // Relies on the writer's layout: the differences stand before the warnings, one object to a
  // line, indented by four spaces. Indent and trailing comma are cut off, so that a line can be
  // compared with a bare object. If either marker is not found the list is empty, which fails a
  // test that expects objects.
  std::vector<std::string> lines;
  const size_t begin = json.find("\"differences\": [");
  const size_t end = json.find("\"warnings\"");
  if (begin == std::string::npos || end == std::string::npos) return lines;
  size_t at = json.find('\n', begin);
  while (at != std::string::npos && at < end) {
    const size_t next = json.find('\n', at + 1);
    // On a last line without a newline next is npos; substr then cuts the huge length down to the
    // rest of the text, and the loop ends.
    std::string line = json.substr(at + 1, next - at - 1);
    if (line.starts_with("    {")) {
      if (line.ends_with(",")) line.pop_back();
      lines.push_back(line.substr(4));
    }
    at = next;
  }
  return lines;
}

// The count the summary gives a kind.
std::string summary_count(const std::string& json, std::string_view kind) {
  // The four spaces and both quotes are part of the key, so a search for sha1 passes over disk
  // sha1, and over the kind inside a difference object. The text absent tells a key that is not
  // there from a count of 0.
  const std::string key = "    \"" + std::string(kind) + "\": ";
  const size_t at = json.find(key);
  if (at == std::string::npos) return "absent";
  // The number ends at a comma, or at the newline when no comma follows.
  return json.substr(at + key.size(), json.find_first_of(",\n", at + key.size()) - at - key.size());
}

TEST(ComparisonReport, EachKindOfLogLineIsOneObject) {
  struct Case {
    const char* label;
    uint32_t flags;
    std::vector<GameSpec> first;
    std::vector<GameSpec> second;
    const char* kind;
    std::string object;
  };
  // Each pair differs in one respect. missing_in names the side by its position, not by its
  // datfile, and the crc key is left out where the format has no CRCs. In the renamed case
  // 0000abcd and 0000ABCD pass as one CRC, and the object takes the first side's text. In the
  // alternative-name case r is found through its other name s, so 1 against 2 is a size
  // difference, reported under r.
  const Case cases[] = {
      {"game missing", k_listinfo, {{.name = "g", .roms = {{.name = "r", .size = "1", .crc = "00000001"}}}}, {},
       "game missing", R"({"kind": "game missing", "game": "g", "missing_in": "second"})"},
      {"rom missing",
       k_listinfo,
       {{.name = "g"}},
       {{.name = "g", .roms = {{.name = "r", .size = "1", .crc = "00000001"}}}},
       "rom missing",
       R"({"kind": "rom missing", "game": "g", "rom": "r", "crc": "00000001", "missing_in": "first"})"},
      {"rom missing from a format without CRCs", 0x5, {{.name = "g", .roms = {{.name = "r", .size = "1"}}}},
       {{.name = "g"}}, "rom missing", R"({"kind": "rom missing", "game": "g", "rom": "r", "missing_in": "second"})"},
      {"size", k_listinfo, {{.name = "g", .roms = {{.name = "r", .size = "1", .crc = "00000001"}}}},
       {{.name = "g", .roms = {{.name = "r", .size = "2", .crc = "00000001"}}}}, "size",
       R"({"kind": "size", "game": "g", "rom": "r", "first": "1", "second": "2"})"},
      {"crc", k_listinfo, {{.name = "g", .roms = {{.name = "r", .size = "1", .crc = "00000001"}}}},
       {{.name = "g", .roms = {{.name = "r", .size = "1", .crc = "0000000A"}}}}, "crc",
       R"({"kind": "crc", "game": "g", "rom": "r", "first": "00000001", "second": "0000000A"})"},
      {"merge", k_listinfo, {{.name = "g", .roms = {{.name = "r", .size = "1", .crc = "00000001", .merge = "p"}}}},
       {{.name = "g", .roms = {{.name = "r", .size = "1", .crc = "00000001"}}}}, "merge",
       R"({"kind": "merge", "game": "g", "rom": "r", "first": "p", "second": ""})"},
      {"parent", k_listinfo, {{.name = "g", .cloneof = "p", .romof = "x"}}, {{.name = "g", .cloneof = "q", .romof = "x"}},
       "parent", R"({"kind": "parent", "game": "g", "first": "p", "second": "q"})"},
      {"romof", k_listinfo, {{.name = "g", .romof = "p"}}, {{.name = "g", .romof = "q"}}, "romof",
       R"({"kind": "romof", "game": "g", "first": "p", "second": "q"})"},
      {"sha1", k_xml, {{.name = "g", .roms = {{.name = "r", .size = "1", .crc = "00000001", .sha1 = "aa"}}}},
       {{.name = "g", .roms = {{.name = "r", .size = "1", .crc = "00000001", .sha1 = "bb"}}}}, "sha1",
       R"({"kind": "sha1", "game": "g", "rom": "r", "first": "aa", "second": "bb"})"},
      {"md5", k_xml, {{.name = "g", .roms = {{.name = "r", .size = "1", .crc = "00000001", .md5 = "01"}}}},
       {{.name = "g", .roms = {{.name = "r", .size = "1", .crc = "00000001", .md5 = "02"}}}}, "md5",
       R"({"kind": "md5", "game": "g", "rom": "r", "first": "01", "second": "02"})"},
      {"status", k_xml, {{.name = "g", .roms = {{.name = "r", .size = "1", .crc = "00000001"}}}},
       {{.name = "g", .roms = {{.name = "r", .size = "1", .crc = "00000001", .status = "baddump"}}}}, "status",
       R"({"kind": "status", "game": "g", "rom": "r", "first": "good", "second": "baddump"})"},
      {"disk missing", k_xml, {{.name = "g", .disks = {{.name = "hd", .sha1 = "01"}}}}, {{.name = "g"}},
       "disk missing", R"({"kind": "disk missing", "game": "g", "disk": "hd", "missing_in": "second"})"},
      {"disk missing in the first", k_xml, {{.name = "g"}}, {{.name = "g", .disks = {{.name = "hd", .sha1 = "01"}}}},
       "disk missing", R"({"kind": "disk missing", "game": "g", "disk": "hd", "missing_in": "first"})"},
      {"disk sha1", k_xml, {{.name = "g", .disks = {{.name = "hd", .sha1 = "01"}}}},
       {{.name = "g", .disks = {{.name = "hd", .sha1 = "02"}}}}, "disk sha1",
       R"({"kind": "disk sha1", "game": "g", "disk": "hd", "first": "01", "second": "02"})"},
      {"renamed", k_listinfo, {{.name = "g", .roms = {{.name = "old", .size = "4", .crc = "0000abcd"}}}},
       {{.name = "g", .roms = {{.name = "new", .size = "4", .crc = "0000ABCD"}}}}, "renamed",
       R"({"kind": "renamed", "game": "g", "first": "old", "second": "new", "size": "4", "crc": "0000abcd"})"},
      {"game renamed", k_listinfo, {{.name = "old", .roms = {{.name = "r", .size = "4", .crc = "0000abcd"}}}},
       {{.name = "new", .roms = {{.name = "r", .size = "4", .crc = "0000abcd"}}}}, "game renamed",
       R"({"kind": "game renamed", "first": "old", "second": "new"})"},
      {"sizes in alternative-name mode", k_shark,
       {{.name = "g", .roms = {{.name = "r", .size = "1", .names = {{"r", "1"}, {"s", "1"}}}}}},
       {{.name = "g", .roms = {{.name = "s", .size = "2"}}}}, "size",
       R"({"kind": "size", "game": "g", "rom": "r", "first": "1", "second": "2"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Reported result = report_of(make_dat("a.dat", c.flags, c.first), make_dat("b.dat", c.flags, c.second));
    EXPECT_EQ(result.status, 0);
    // The whole list is compared, so a stray second object fails too. A missing game, for one,
    // brings no objects for its ROMs.
    EXPECT_EQ(difference_lines(result.json), std::vector<std::string>{c.object});
    EXPECT_EQ(summary_count(result.json, c.kind), "1");
    EXPECT_NE(result.json.find(c.flags == k_shark ? R"("mode": "alternative names")" : R"("mode": "names")"),
              std::string::npos);
  }
}

TEST(ComparisonReport, RomRenamesNeedTheSameSizeCrcAndAnySha1BothGive) {
  struct Case {
    const char* label;
    uint32_t flags;
    testing::RomSpec first;
    testing::RomSpec second;
    std::vector<std::string> objects;
  };
  const std::string old_missing = R"({"kind": "rom missing", "game": "g", "rom": "old", "crc": "00000001", "missing_in": "second"})";
  const std::string new_missing = R"({"kind": "rom missing", "game": "g", "rom": "new", "crc": "00000001", "missing_in": "first"})";
  const std::string renamed = R"({"kind": "renamed", "game": "g", "first": "old", "second": "new", "size": "4", "crc": "00000001"})";
  // The objects follow name order, so new comes before old. A rename needs equal sizes and equal
  // CRCs; SHA1s can prevent it just when both are given, and letter case does not matter. Two
  // empty CRCs do not make a match, so the last pair stays two objects. Their crc key is present
  // but empty, because the format has CRCs.
  const Case cases[] = {
      {"same CRC, different size", k_listinfo, {.name = "old", .size = "4", .crc = "00000001"},
       {.name = "new", .size = "8", .crc = "00000001"}, {new_missing, old_missing}},
      {"same size, different CRC", k_listinfo, {.name = "old", .size = "4", .crc = "00000001"},
       {.name = "new", .size = "4", .crc = "00000002"},
       {R"({"kind": "rom missing", "game": "g", "rom": "new", "crc": "00000002", "missing_in": "first"})", old_missing}},
      {"SHA1s that differ", k_xml, {.name = "old", .size = "4", .crc = "00000001", .sha1 = "aa"},
       {.name = "new", .size = "4", .crc = "00000001", .sha1 = "bb"}, {new_missing, old_missing}},
      {"SHA1s equal but for case", k_xml, {.name = "old", .size = "4", .crc = "00000001", .sha1 = "aa"},
       {.name = "new", .size = "4", .crc = "00000001", .sha1 = "AA"}, {renamed}},
      {"a SHA1 on one side only", k_xml, {.name = "old", .size = "4", .crc = "00000001", .sha1 = "aa"},
       {.name = "new", .size = "4", .crc = "00000001"}, {renamed}},
      {"no CRCs to tell them by", k_listinfo, {.name = "old", .size = "4"}, {.name = "new", .size = "4"},
       {R"({"kind": "rom missing", "game": "g", "rom": "new", "crc": "", "missing_in": "first"})",
        R"({"kind": "rom missing", "game": "g", "rom": "old", "crc": "", "missing_in": "second"})"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // One ROM on each side of the same game, so the two are each other's sole candidates.
    Reported result = report_of(make_dat("a.dat", c.flags, {{.name = "g", .roms = {c.first}}}),
                                make_dat("b.dat", c.flags, {{.name = "g", .roms = {c.second}}}));
    EXPECT_EQ(difference_lines(result.json), c.objects);
    // the log keeps both missing lines
    EXPECT_NE(result.log.find("g: old"), std::string::npos);
    EXPECT_NE(result.log.find("g: new"), std::string::npos);
  }
}

TEST(ComparisonReport, RenamesPairInLogOrderAndTakeTheFirstPlace) {
  // three ROMs of one size and CRC leave the first side, two arrive
  DatFile first = make_dat("a.dat", k_listinfo,
                           {{.name = "g",
                             .roms = {{.name = "c1", .size = "4", .crc = "00000001"},
                                      {.name = "a1", .size = "4", .crc = "00000001"},
                                      {.name = "e1", .size = "4", .crc = "00000001"}}},
                            {.name = "gone", .roms = {{.name = "x", .size = "1", .crc = "00000009"}}},
                            {.name = "twin1", .roms = {{.name = "t", .size = "1", .crc = "00000007"}}},
                            {.name = "zlast", .roms = {{.name = "t", .size = "1", .crc = "00000007"}}}});
  DatFile second = make_dat("b.dat", k_listinfo,
                            {{.name = "g",
                              .roms = {{.name = "d2", .size = "4", .crc = "00000001"},
                                       {.name = "b2", .size = "4", .crc = "00000001"}}},
                             {.name = "here", .roms = {{.name = "x", .size = "1", .crc = "00000009"}}},
                             {.name = "twin2", .roms = {{.name = "t", .size = "1", .crc = "00000007"}}},
                             {.name = "twin3", .roms = {{.name = "t", .size = "1", .crc = "00000007"}}}});
  // In name order a1, c1 and e1 leave and b2 and d2 arrive, so a1 pairs with b2, c1 with d2, and
  // e1 stays missing. Among the games twin1 takes twin2 and zlast takes twin3. That last object
  // still names the first side's game first, although twin3 comes before zlast in the log. Eleven
  // missing lines become six objects.
  Reported result = report_of(first, second);
  EXPECT_EQ(difference_lines(result.json),
            (std::vector<std::string>{
                R"({"kind": "renamed", "game": "g", "first": "a1", "second": "b2", "size": "4", "crc": "00000001"})",
                R"({"kind": "renamed", "game": "g", "first": "c1", "second": "d2", "size": "4", "crc": "00000001"})",
                R"({"kind": "rom missing", "game": "g", "rom": "e1", "crc": "00000001", "missing_in": "second"})",
                R"({"kind": "game renamed", "first": "gone", "second": "here"})",
                R"({"kind": "game renamed", "first": "twin1", "second": "twin2"})",
                R"({"kind": "game renamed", "first": "zlast", "second": "twin3"})",
            }));
  // A folded pair counts once, under its rename, and no longer as missing: of five missing ROMs
  // one is left, of six missing games none.
  EXPECT_EQ(summary_count(result.json, "renamed"), "2");
  EXPECT_EQ(summary_count(result.json, "game renamed"), "3");
  EXPECT_EQ(summary_count(result.json, "rom missing"), "1");
  EXPECT_EQ(summary_count(result.json, "game missing"), "0");
}

TEST(ComparisonReport, GamesWithOtherRomsOrNoneAreNoRenames) {
  // a ROM's name, a ROM too many, a size: each makes another game
  DatFile first = make_dat("a.dat", k_listinfo,
                           {{.name = "a", .roms = {{.name = "r", .size = "1", .crc = "00000001"}}},
                            {.name = "empty1"},
                            {.name = "more", .roms = {{.name = "r", .size = "1", .crc = "00000001"},
                                                     {.name = "s", .size = "1", .crc = "00000002"}}}});
  DatFile second = make_dat("b.dat", k_listinfo,
                            {{.name = "b", .roms = {{.name = "q", .size = "1", .crc = "00000001"}}},
                             {.name = "empty2"},
                             {.name = "most", .roms = {{.name = "r", .size = "1", .crc = "00000001"},
                                                      {.name = "s", .size = "2", .crc = "00000002"}}}});
  // a and b differ in the name of their ROM, more has one ROM beyond those of a, and more and most
  // differ in the size of s, 1 against 2. empty1 and empty2 have no ROMs to be recognised by and
  // stay apart. Unlike a ROM rename, a game rename thus needs equal ROM names, and all six games
  // stay missing.
  Reported result = report_of(first, second);
  EXPECT_EQ(summary_count(result.json, "game renamed"), "0");
  EXPECT_EQ(summary_count(result.json, "game missing"), "6");
}

TEST(ComparisonReport, WarningsAreObjects) {
  DatFile first = make_dat("a.dat", k_listinfo,
                           {{.name = "g", .romof = "p", .roms = {{.name = "r", .crc = "00000001"}}, .samples = 1}});
  // 0x1f has sizes but no romof bit, so romof p against an empty cloneof counts on the first side
  // alone, while the absent size of r is counted because both formats have sizes. The sample
  // warning has neither datfile nor count in its object.
  DatFile second = make_dat("b.dat", 0x1f, {{.name = "g", .roms = {{.name = "r", .size = "1", .crc = "00000001"}}}});
  Reported result = report_of(first, second);
  EXPECT_NE(result.json.find(R"({"kind": "cloneof/romof", "datfile": "a.dat", "count": 1, "text": "Warning: 1 games in a.dat use differing cloneof/romof names."})"),
            std::string::npos) << result.json;
  EXPECT_NE(result.json.find(R"({"kind": "size", "datfile": "a.dat", "count": 1, "text": "Warning: 1 ROMs in a.dat don't specify their size."})"),
            std::string::npos) << result.json;
  EXPECT_NE(result.json.find(R"({"kind": "samples", "text": "Warning: Sample comparison not supported."})"),
            std::string::npos) << result.json;
}

TEST(ComparisonReport, TextsAreEscapedAndTranscoded) {
  // a quote, a backslash, a tab, a control byte, a Windows-1252 e acute and UTF-8
  DatFile first = make_dat("a\"b.dat", k_listinfo,
                           {{.name = "q\"\\\t\x01\xe9\xc3\xa9", .roms = {{.name = "r", .size = "1", .crc = "1"}}}});
  DatFile second = make_dat("b.dat", k_listinfo, {});
  Reported result = report_of(first, second);
  // The lone byte e9 becomes the pair c3 a9, while the c3 a9 already there is kept, so valid UTF-8
  // is recognised even within a text that holds other bytes.
  EXPECT_EQ(difference_lines(result.json),
            std::vector<std::string>{
                "{\"kind\": \"game missing\", \"game\": \"q\\\"\\\\\\t\\u0001\xc3\xa9\xc3\xa9\", \"missing_in\": \"second\"}"});
  // Datfile names are escaped in the same way as game names.
  EXPECT_NE(result.json.find("\"first\": \"a\\\"b.dat\""), std::string::npos);
}

// Many games with every kind of difference, some renames across the cuts
// the threads make.
std::pair<DatFile, DatFile> big_pair() {
  std::vector<GameSpec> first;
  std::vector<GameSpec> second;
  for (int k = 0; k < 3000; ++k) {
    const std::string name = "game" + std::to_string(k);
    // Eight digits, different for each k, so the ROM r of a moved game matches no other game's and
    // its rename has one possible partner.
    const std::string crc = std::to_string(10000000 + k);
    GameSpec a{.name = name, .roms = {{.name = "r", .size = "4", .crc = crc}, {.name = "s", .size = "4", .crc = "1"}}};
    GameSpec b = a;
    // At most one change per game, made on the second side's copy: a CRC, a ROM name, the game
    // name, a ROM less, or a parent. Remainders 5 and 6 stay equal. Names starting with moved sort
    // after those starting with game, so the two halves of such a rename lie far apart in the
    // walk.
    switch (k % 7) {
      case 0: b.roms[0].crc = "ffffffff"; break;
      case 1: b.roms[1].name = "renamed"; break;
      case 2: b.name = "moved" + std::to_string(k); break;
      case 3: b.roms.pop_back(); break;
      case 4: b.cloneof = "game0"; break;
      default: break;
    }
    first.push_back(a);
    // Every eleventh game from game5 on is left out of the second side whatever its change, 273 of
    // the 3000, which gives missing games without a partner.
    if (k % 11 != 5) second.push_back(b);
  }
  return {make_dat("a.dat", k_listinfo, first), make_dat("b.dat", k_listinfo, second)};
}

TEST(ComparisonReport, TheSameWhateverTheThreads) {
  auto [first, second] = big_pair();
  Reported one = report_of(first, second, 1);
  Reported many = report_of(first, second, 8);
  EXPECT_EQ(many.log, one.log);
  EXPECT_EQ(many.json, one.json);
  // Two short reports could agree by chance; this many objects, renames of both sorts among them,
  // make the equalities above mean something.
  EXPECT_GT(difference_lines(one.json).size(), 1000u);
  EXPECT_NE(summary_count(one.json, "game renamed"), "0");
  EXPECT_NE(summary_count(one.json, "renamed"), "0");
}

}  // namespace
}  // namespace quern
