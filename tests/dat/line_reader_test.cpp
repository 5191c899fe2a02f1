#include "dat/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace quern {
namespace {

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
  EXPECT_FALSE(LineReader(dir.path().c_str()));
}

}  // namespace
}  // namespace quern
