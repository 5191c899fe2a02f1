/*
 * Checks how LineReader cuts a file into lines. The tests write their cases to a temporary file,
 * let a helper call next() until it returns false, and compare the collected lines with a table.
 * One helper opens the file by path; the other also sets a longest line length and turns a
 * std::bad_alloc into a flag, keeping the lines gathered before it.
 */
#include "dat/line_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "test_support.h"

namespace quern {
namespace {

// A string_view owns no bytes, so the lines are copied into strings that outlive the reader.
std::vector<std::string> read_lines(const std::string& content) {
  testing::TempDir dir;
  LineReader reader(dir.write("lines.txt", content).c_str());
  std::vector<std::string> lines;
  for (std::string_view line; reader.next(line);) {
    lines.emplace_back(line);
  }
  return lines;
}

TEST(LineReader, SplitsAtLineFeedsOnly) {
  struct Case {
    const char* label;
    std::string input;
    std::vector<std::string> lines;
  };
  const std::string huge(3'000'000, 'x');  // longer than the read block
  // The NUL case gives explicit lengths, because a string built from a bare literal would end at
  // the first NUL. A run of carriage returns right before a line feed is dropped whole, so
  // "a\r\r\n" gives "a".
  const Case cases[] = {
      {"lf", "a\nb\n", {"a", "b"}},
      {"crlf, no final line end", "a\r\nb", {"a", "b"}},
      {"several carriage returns at the end", "a\r\r\nb\n", {"a", "b"}},
      {"empty file", "", {}},
      {"empty lines stay", "\n\na\n", {"", "", "a"}},
      {"cr inside a line stays", "a\rb\n", {"a\rb"}},
      {"nul bytes stay", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
      {"long line stays whole", huge + "\nend", {huge, "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(read_lines(c.input), c.lines);
  }
}

TEST(LineReader, MissingFileAndDirectoryDoNotOpen) {
  testing::TempDir dir;
  EXPECT_FALSE(LineReader(dir.file("missing").c_str()));
  // POSIX lets a directory be opened for reading, so a successful open alone does not prove that
  // there is a file to read.
  EXPECT_FALSE(LineReader(dir.path().c_str()));
}

// The lines read before the reader gave up; threw tells whether it did.
std::vector<std::string> read_bounded(const std::string& path, size_t longest_line, bool& threw) {
  LineReader reader(std::make_shared<DatInput>(path), longest_line);
  std::vector<std::string> lines;
  threw = false;
  try {
    for (std::string_view line; reader.next(line);) {
      lines.emplace_back(line);
    }
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  return lines;
}

TEST(LineReader, LineBeyondTheLongestAllowedCountsAsExhaustedMemory) {
  struct Case {
    const char* label;
    std::string input;
    size_t longest_line;
    std::vector<std::string> lines;
    bool throws;
  };
  const std::string block(200'000, 'x');  // longer than the first buffer
  // The limit counts the bytes of the line without its line feed: with 4, "wxyz" passes and
  // "vwxyz" throws, while "ab" before it is still delivered.
  const Case cases[] = {
      {"a line of the longest length", "ab\nwxyz\nc\n", 4, {"ab", "wxyz", "c"}, false},
      {"one byte more", "ab\nvwxyz\nc\n", 4, {"ab"}, true},
      {"the last line, without a line feed", "ab\nvwxyz", 4, {"ab"}, true},
      {"a line beyond the first buffer", "ab\n" + block + "\nc\n", 150'000, {"ab"}, true},
      {"the same line allowed", "ab\n" + block + "\nc\n", 200'000, {"ab", block, "c"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir dir;
    bool threw = false;
    EXPECT_EQ(read_bounded(dir.write("lines.txt", c.input), c.longest_line, threw), c.lines);
    EXPECT_EQ(threw, c.throws);
  }
}

// An input that never ends its line is given up, not read for ever.
TEST(LineReader, EndlessLineIsGivenUp) {
  if (!testing::file_exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero here";
  bool threw = false;
  EXPECT_TRUE(read_bounded("/dev/zero", size_t{1} << 20, threw).empty());
  EXPECT_TRUE(threw);
}

}  // namespace
}  // namespace quern
