// The shared text of the game descriptions: copies share one value, and the
// type reads, compares and concatenates like the std::string it replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "dat/shared_text.h"
#include "dat/text.h"

namespace quern {
namespace {

using namespace std::string_literals;

TEST(SharedText, KeepsEveryValueWhole) {
  // The s suffix keeps the bytes after a NUL: "a\0b\0"s has four, where a plain literal would be
  // cut after the first.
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
    // An empty text holds no shared value, so its count is 0 and not 1.
    EXPECT_EQ(text.holders(), value.empty() ? 0u : 1u);
    EXPECT_NE(text.data(), nullptr);  // zero bytes of it may be copied
  }
  SharedText cleared("x");
  cleared.clear();
  EXPECT_NE(cleared.data(), nullptr);
  EXPECT_NE(SharedText().data(), nullptr);
}

// The count covers the original too: 5000 copies and the original make 5001.
TEST(SharedText, CopiesShareOneValueUntilTheLastGoes) {
  SharedText original(std::string(1000, 'd'));
  const char* bytes = original.data();
  std::vector<SharedText> copies(5000, original);
  EXPECT_EQ(original.holders(), 5001u);
  for (const SharedText& copy : copies) ASSERT_EQ(copy.data(), bytes);

  SharedText moved(std::move(copies.back()));
  // The moved-from element goes here, leaving 4999 copies, the original and the moved text: 5001
  // again.
  copies.pop_back();
  EXPECT_EQ(moved.data(), bytes);
  EXPECT_EQ(original.holders(), 5001u);

  copies.clear();
  // Clearing the copies leaves two holders. Giving the original another value must only drop its
  // own hold, so the moved text remains as the last one with its bytes intact.
  original = "other";
  EXPECT_EQ(moved.holders(), 1u);
  EXPECT_EQ(moved, std::string(1000, 'd'));
  EXPECT_EQ(original, "other");
}

TEST(SharedText, AssignsFromItsOwnValue) {
  SharedText text("pacman (Midway)");
  // The view points into the value being replaced, whose only holder is this text, so the bytes
  // must be taken over before that value is let go.
  text = text.view().substr(0, 6);
  EXPECT_EQ(text, "pacman");
  SharedText same = text;
  // Assigning a text to itself must not lose or add a hold; the count below stays at 2, for text
  // and same.
  same = same;
  EXPECT_EQ(same, "pacman");
  EXPECT_EQ(text.holders(), 2u);
  text.clear();
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(same.holders(), 1u);
}

// The operators must accept a literal, a std::string or another SharedText, with the std::string
// on either side.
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

// Game names: short ones in place (no holders), long ones shared by copies;
// every value survives copying, moving, reassigning and sorting whole.
TEST(NameText, KeepsShortValuesInPlaceAndSharesLongOnes) {
  // Fifteen and sixteen bytes stand on the two sides of the limit, where a length wrong by one
  // would change the way a value is kept.
  const std::vector<std::pair<const char*, std::string>> values = {
      {"empty", ""},
      {"one byte", "a"},
      {"fifteen bytes, the most kept in place", std::string(15, 'n')},
      {"sixteen bytes, the fewest shared", std::string(16, 's')},
      {"NULs and high bytes", "a\0b\xe9\xff"s},
      {"a megabyte", std::string(1 << 20, 'x')},
  };
  for (const auto& [label, value] : values) {
    SCOPED_TRACE(label);
    const bool shared = value.size() > 15;
    NameText text(value);
    EXPECT_EQ(text, value);
    EXPECT_EQ(std::string(text), value);
    std::vector<NameText> copies(100, text);
    EXPECT_EQ(text.holders(), shared ? 101u : 0u);
    for (const NameText& copy : copies) {
      ASSERT_EQ(copy, value);
      // a short copy has bytes of its own, a long one the same bytes
      ASSERT_EQ(copy.data() == text.data(), shared);
    }
    NameText moved(std::move(copies.back()));
    copies.pop_back();
    EXPECT_EQ(moved, value);
    // The 99 remaining names go to new storage. A short name's bytes lie inside the object, so
    // each must end up reading from its new place.
    copies.reserve(1000);  // moves every copy
    for (const NameText& copy : copies) ASSERT_EQ(copy, value);
    copies.clear();
    // With the vector empty, a long value is held by text and moved alone.
    EXPECT_EQ(text.holders(), shared ? 2u : 0u);
    NameText assigned("other");
    assigned = text;
    EXPECT_EQ(assigned, value);
    assigned = assigned;
    assigned = std::move(assigned);
    EXPECT_EQ(assigned, value);
    // Sixteen bytes leave eight, so a shared value turns into one kept in place while it is the
    // source of the assignment. Fifteen leave eight too, which overlap the bytes they are copied
    // to.
    assigned = assigned.view().substr(value.size() / 2);  // from its own bytes
    EXPECT_EQ(assigned, value.substr(value.size() / 2));
    text.clear();
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(moved, value);
    // The assigned name gave up its hold with the half value and text with clear(), so moved is
    // the last holder.
    EXPECT_EQ(moved.holders(), shared ? 1u : 0u);
  }
}

// Records of games are placed by copying their bytes when a file read in
// parts is put together: a name copied so reads its own bytes, however the
// old bytes change after.
TEST(NameText, ReadsItsOwnBytesAfterItsBytesAreCopied) {
  for (const std::string& text : {std::string(), std::string("pacman"), std::string(15, 'x'), std::string(40, 'y')}) {
    SCOPED_TRACE(text);
    alignas(NameText) unsigned char old_place[sizeof(NameText)];
    alignas(NameText) unsigned char new_place[sizeof(NameText)];
    NameText* name = ::new (old_place) NameText(text);
    NameText keeper = *name;  // a long value is shared, so it outlives the old bytes
    std::memcpy(new_place, old_place, sizeof old_place);
    std::memset(old_place, '!', sizeof old_place);
    NameText* moved = std::launder(reinterpret_cast<NameText*>(new_place));
    EXPECT_EQ(moved->view(), text);
    moved->~NameText();
  }
}

// A default string_view has a null data pointer, which must be taken as an empty value both when
// building a name and when replacing a shared one.
TEST(NameText, TakesAnEmptyViewWithoutBytes) {
  EXPECT_TRUE(NameText(std::string_view()).empty());
  NameText name(std::string(20, 'x'));
  name = std::string_view();
  EXPECT_TRUE(name.empty());
  EXPECT_EQ(name.holders(), 0u);
}

TEST(NameText, SortsAndJoinsLikeAString) {
  // Short and long values are mixed so that the order can depend only on the bytes: thirty a's
  // sort between "a" and "b", though they are kept differently from both.
  std::vector<NameText> names = {std::string(20, 'b'), "b", "a", std::string(30, 'a'), "", "\xe9"};
  std::sort(names.begin(), names.end());
  const std::vector<std::string> sorted = {"", "a", std::string(30, 'a'), "b", std::string(20, 'b'), "\xe9"};
  ASSERT_EQ(names.size(), sorted.size());
  for (size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(names[i], sorted[i]);
  const NameText name("pacman");
  const SharedText description("Pac-Man");
  EXPECT_EQ(name + description, "pacmanPac-Man");
  EXPECT_EQ(description + name, "Pac-Manpacman");
  // The result is a string of its own, so it stays valid when the name changes or goes.
  static_assert(std::is_same_v<decltype(name.substr(1)), std::string>);
  EXPECT_EQ(name.substr(1, 3), "acm");
  EXPECT_EQ(name + "!", "pacman!");
  EXPECT_EQ(cat("[", name, "]"), "[pacman]");
}

}  // namespace
}  // namespace quern
