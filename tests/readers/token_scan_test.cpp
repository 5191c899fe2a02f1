// The token rule scans runs of eight bytes at a time; these tests walk
// blanks and tabs over every offset of such runs and check the tokens
// against a byte-by-byte reading of the same rule.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "readers/interpreter.h"

namespace quern {
namespace {

struct Token {
  std::string text;
  size_t end;  // position after the token
  bool operator==(const Token&) const = default;
};

// The rule one byte at a time.
std::vector<Token> reference_tokens(std::string_view line) {
  std::vector<Token> out;
  size_t pos = 0;
  for (;;) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size()) break;
    std::string text;
    if (line[pos] == '"') {
      ++pos;
      while (pos < line.size() && line[pos] != '"') text.push_back(line[pos++]);
      if (pos < line.size()) ++pos;
    } else {
      while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') text.push_back(line[pos++]);
    }
    if (text.empty()) break;
    out.push_back({text, pos});
  }
  return out;
}

std::vector<Token> read_tokens(std::string_view line) {
  std::vector<Token> out;
  size_t pos = 0;
  for (std::string_view t = read_token(line, pos); !t.empty(); t = read_token(line, pos)) {
    out.push_back({std::string(t), pos});
  }
  return out;
}

TEST(TokenScan, EveryLengthAndEveryDelimiterPlace) {
  for (size_t length = 1; length <= 40; ++length) {
    for (size_t lead = 0; lead <= 9; ++lead) {
      for (char delimiter : {' ', '\t'}) {
        std::string word;
        for (size_t i = 0; i < length; ++i) word.push_back(static_cast<char>('a' + i % 26));
        std::string line = std::string(lead, ' ') + word + delimiter + "next";
        SCOPED_TRACE(line);
        std::vector<Token> expected = {{word, lead + length}, {"next", line.size()}};
        EXPECT_EQ(read_tokens(line), expected);
        // the same word ending the line, with no delimiter after it
        EXPECT_EQ(read_tokens(std::string(lead, '\t') + word), (std::vector<Token>{{word, lead + length}}));
      }
    }
  }
}

TEST(TokenScan, BytesThatLookLikeBlanksInsideAWord) {
  struct Case {
    const char* label;
    std::string line;
  };
  const Case cases[] = {
      {"high bytes next to a blank", "\xa0\xe9\xac\x89\x80\xff\xa0\xa0\xa0 tail"},
      {"bytes one above and below the blank and the tab", "!\x1f!\x08\x0a!\x1f!\x21\x1f\x08 x"},
      {"NUL bytes", std::string("ab\0cd\0ef\0gh\0 ij", 15)},
      {"blank right after eight bytes", "abcdefgh ijklmnop\tq"},
      {"quoted text across eight bytes", "\"abc defgh ijk\" lmnopqrstu"},
      {"unclosed quote", "name \"abc defghijklmnop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(read_tokens(c.line), reference_tokens(c.line));
  }
}

TEST(TokenScan, SeededRandomLinesMatchTheByteRule) {
  std::mt19937 random(20240607);
  const std::string alphabet = std::string("  \t\t\"ab.-_\x80\xac\xff") + std::string(1, '\0');
  for (int n = 0; n < 2000; ++n) {
    std::string line;
    const int size = static_cast<int>(random() % 70);
    for (int i = 0; i < size; ++i) line.push_back(alphabet[random() % alphabet.size()]);
    SCOPED_TRACE(n);
    EXPECT_EQ(read_tokens(line), reference_tokens(line));
  }
}

}  // namespace
}  // namespace quern
