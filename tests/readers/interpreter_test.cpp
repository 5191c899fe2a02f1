/*
 * Pins down how read_token cuts a line and where it leaves the position that the next call starts
 * from.
 */
#include "readers/interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quern {
namespace {

// The end of the line and a quoted empty string both come back as an empty token, so the walk
// stops at either: a "" b yields just a.
std::vector<std::string> tokens(std::string_view line) {
  std::vector<std::string> out;
  size_t pos = 0;
  for (std::string_view t = read_token(line, pos); !t.empty(); t = read_token(line, pos)) out.emplace_back(t);
  return out;
}

TEST(TokenRule, SplitsAtBlanksAndKeepsQuotedTextWhole) {
  struct Case {
    const char* label;
    std::string line;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"plain words", "rom ( name a.bin )", {"rom", "(", "name", "a.bin", ")"}},
      {"tabs separate too", "a\tb \t c", {"a", "b", "c"}},
      {"quoted text with blanks", "name \"my file.bin\" size 1", {"name", "my file.bin", "size", "1"}},
      {"unclosed quote runs to the end", "name \"open end", {"name", "open end"}},
      {"quote inside a word stays", "a\"b c", {"a\"b", "c"}},
      {"empty quotes end the walk", "a \"\" b", {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(tokens(c.line), c.tokens);
  }
}

// The closing quote is consumed with its token: "ab" fills offsets 0 to 3, so pos becomes 4 and cd
// is read next although no blank separates them.
TEST(TokenRule, LeavesPositionAfterTheToken) {
  std::string_view line = "\"ab\"cd ef";
  size_t pos = 0;
  EXPECT_EQ(read_token(line, pos), "ab");
  EXPECT_EQ(pos, 4u);
  EXPECT_EQ(read_token(line, pos), "cd");
  EXPECT_EQ(pos, 6u);
}

}  // namespace
}  // namespace quern
