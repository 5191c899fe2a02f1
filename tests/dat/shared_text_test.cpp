// The shared text of the game descriptions: copies share one value, and the
// type reads, compares and concatenates like the std::string it replaced.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dat/shared_text.h"
#include "dat/text.h"

namespace quern {
namespace {

using namespace std::string_literals;

TEST(SharedText, KeepsEveryValueWhole) {
  const std::vector<std::pair<const char*, std::string>> values = {
      {"empty", ""},
      {"one byte", "a"},
      {"NULs inside and at the end", "a\0b\0"s},
      {"high bytes", "\xe9t\xe9\xff\x80"},
      {"a megabyte", std::string(1 << 20, 'x')},
  };
  for (const auto& [label, value] : values) {
    SCOPED_TRACE(label);
    SharedText text(value);
    EXPECT_EQ(text.size(), value.size());
    EXPECT_EQ(text.empty(), value.empty());
    EXPECT_EQ(text, value);
    EXPECT_EQ(std::string(text), value);
    EXPECT_EQ(text.holders(), value.empty() ? 0u : 1u);
    EXPECT_NE(text.data(), nullptr);  // zero bytes of it may be copied
  }
  SharedText cleared("x");
  cleared.clear();
  EXPECT_NE(cleared.data(), nullptr);
  EXPECT_NE(SharedText().data(), nullptr);
}

TEST(SharedText, CopiesShareOneValueUntilTheLastGoes) {
  SharedText original(std::string(1000, 'd'));
  const char* bytes = original.data();
  std::vector<SharedText> copies(5000, original);
  EXPECT_EQ(original.holders(), 5001u);
  for (const SharedText& copy : copies) ASSERT_EQ(copy.data(), bytes);

  SharedText moved(std::move(copies.back()));
  copies.pop_back();
  EXPECT_EQ(moved.data(), bytes);
  EXPECT_EQ(original.holders(), 5001u);

  copies.clear();
  original = "other";
  EXPECT_EQ(moved.holders(), 1u);
  EXPECT_EQ(moved, std::string(1000, 'd'));
  EXPECT_EQ(original, "other");
}

TEST(SharedText, AssignsFromItsOwnValue) {
  SharedText text("pacman (Midway)");
  text = text.view().substr(0, 6);
  EXPECT_EQ(text, "pacman");
  SharedText same = text;
  same = same;
  EXPECT_EQ(same, "pacman");
  EXPECT_EQ(text.holders(), 2u);
  text.clear();
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(same.holders(), 1u);
}

TEST(SharedText, ComparesAndJoinsLikeAString) {
  const SharedText text("Pac-Man");
  const std::string name = "pacman";
  EXPECT_TRUE(text == "Pac-Man");
  EXPECT_TRUE(text != "Pac-Ma");
  EXPECT_TRUE(std::string("Pac-Man") == text);
  EXPECT_TRUE(text == SharedText("Pac-Man"));
  EXPECT_LT(SharedText("a"), SharedText("b"));
  EXPECT_EQ(name + text, "pacmanPac-Man");
  EXPECT_EQ(text + name, "Pac-Manpacman");
  EXPECT_EQ(cat("[", text, "]"), "[Pac-Man]");
  std::string_view view = text;
  EXPECT_EQ(view, "Pac-Man");
}

}  // namespace
}  // namespace quern
