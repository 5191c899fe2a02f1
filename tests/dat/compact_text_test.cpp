// The compact text of the ROM records against std::string, on values around
// the length kept in place, with NULs and high bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dat/compact_text.h"

namespace quern {
namespace {

using namespace std::string_literals;

// The s suffix keeps NULs inside the text: "a\0b\0"s has 4 bytes, while a plain literal turned
// into a std::string would end at the first NUL. "\xff" "c" is split because c is a hex digit and
// would be taken into the escape.
const std::vector<std::pair<const char*, std::string>> k_values = {
    {"empty", ""},
    {"one byte", "a"},
    {"a NUL alone", "\0"s},
    {"NULs inside and at the end", "a\0b\0"s},
    {"two bytes", "ab"},
    {"three bytes, the middle one high", "a\xff" "c"},
    {"four bytes", "1024"},
    {"five bytes, a NUL inside", "ab\0de"s},
    {"six bytes", "\x80" "bcdef"},
    {"seven bytes", "abcdefg"},
    {"eight bytes", "abcdefgh"},
    {"fourteen bytes", "mpr-12345.ic12"},
    {"fifteen bytes, the most kept in place", "abcdefghijklmno"},
    {"sixteen bytes, the least kept apart", "abcdefghijklmnop"},
    {"long with NULs", "long\0value\0with\0NULs\0and more"s},
    {"high bytes", "\xe9t\xe9\xff\x80"},
    {"a megabyte", std::string(1 << 20, 'x')},
};

TEST(CompactText, KeepsEveryValueWhole) {
  for (const auto& [label, value] : k_values) {
    SCOPED_TRACE(label);
    CompactText text(value);
    EXPECT_EQ(text.size(), value.size());
    EXPECT_EQ(text.empty(), value.empty());
    EXPECT_EQ(std::string(text.view()), value);
    EXPECT_TRUE(text == value);

    // copy is moved from below and must then be empty, which is more than the standard promises
    // for a moved-from std::string. text must stay whole, as the other two are held against it.
    CompactText copy(text);
    CompactText assigned;
    assigned = text;
    CompactText moved(std::move(copy));
    EXPECT_TRUE(copy.empty());
    for (const CompactText* other : {&assigned, &moved}) {
      EXPECT_EQ(std::string(other->view()), value);
      EXPECT_TRUE(*other == text);
    }
  }
}

// 17 values against 17 cover the change between a text kept in place and one kept apart in both
// directions.
TEST(CompactText, AssignsOverEveryOtherValue) {
  for (const auto& [from_label, from] : k_values) {
    for (const auto& [to_label, to] : k_values) {
      SCOPED_TRACE(std::string(from_label) + " -> " + to_label);
      CompactText text(from);
      text.assign(to);
      EXPECT_EQ(std::string(text.view()), to);
      CompactText moved_into(from);
      moved_into = CompactText(to);
      EXPECT_EQ(std::string(moved_into.view()), to);
      text.clear();
      EXPECT_TRUE(text.empty());
      EXPECT_TRUE(text == "");
    }
  }
}

TEST(CompactText, AssignsAPieceOfItsOwnValue) {
  for (const auto& [label, value] : k_values) {
    SCOPED_TRACE(label);
    for (size_t skip : {size_t{0}, size_t{1}, size_t{3}}) {
      // substr throws for a start past the end; a start at the end gives an empty text and is
      // tried.
      if (skip > value.size()) continue;
      CompactText text(value);
      // The source lies in the text's own storage, which must not be given up before the bytes are
      // copied. Skipping 1 of sixteen bytes leaves 15, so the value also moves from kept apart to
      // kept in place.
      text.assign(text.view().substr(skip));
      EXPECT_EQ(std::string(text.view()), value.substr(skip));
    }
    CompactText text(value);
    const CompactText& same = text;
    text = same;  // copy onto itself
    EXPECT_EQ(std::string(text.view()), value);
  }
}

// compare promises only the sign of its result, so 3 and 1 must count as the same answer.
int sign(int value) { return (value > 0) - (value < 0); }

// Equal keys prove nothing about the order, so such pairs rest on compare alone.
TEST(CompactText, EqualityAndOrderAsStdString) {
  for (const auto& [a_label, a] : k_values) {
    for (const auto& [b_label, b] : k_values) {
      SCOPED_TRACE(std::string(a_label) + " / " + b_label);
      const CompactText x(a);
      const CompactText y(b);
      EXPECT_EQ(x == y, a == b);
      EXPECT_EQ(x == std::string_view(b), a == b);
      EXPECT_EQ(sign(x.compare(y)), sign(a.compare(b)));
      // a key orders two texts wherever the keys differ
      if (x.order_key() != y.order_key()) {
        EXPECT_EQ(x.order_key() < y.order_key(), a < b);
      }
    }
  }
}

}  // namespace
}  // namespace quern
