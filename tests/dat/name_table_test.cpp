// The name table of the parent index, the RomCenter game index and the
// per-game ROM sets: names that an unkeyed hash puts together spread all
// the same, counted in slots looked at rather than in time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dat/colliding_names.h"
#include "dat/name_table.h"

namespace quern {
namespace {

struct Names {
  const std::vector<std::string>& names;
  std::string_view operator()(RecordIndex i) const { return names[static_cast<size_t>(i)]; }
};

// Inserts every name not yet in table and returns the index of each name's first occurrence.
std::vector<RecordIndex> insert_all(NameTable& table, const std::vector<std::string>& names) {
  std::vector<RecordIndex> found;
  for (size_t i = 0; i < names.size(); ++i) {
    NameTable::Place place = table.find(names[i], Names{names});
    if (place.found == k_none) {
      table.insert(place, static_cast<RecordIndex>(i));
      place.found = static_cast<RecordIndex>(i);
    }
    found.push_back(place.found);
  }
  return found;
}

TEST(NameTable, FindsEachNameAtItsFirstOccurrence) {
  const std::vector<std::string> names = {"pacman", "", "puckman", "pacman", "a", "", "a", "pacmanjp"};
  NameTable table;
  EXPECT_EQ(insert_all(table, names), (std::vector<RecordIndex>{0, 1, 2, 0, 4, 1, 4, 7}));
  EXPECT_EQ(table.size(), 5u);
  EXPECT_EQ(table.find("puckmanjp", Names{names}).found, k_none);
  table.clear();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.find("pacman", Names{names}).found, k_none);
  EXPECT_EQ(insert_all(table, names), (std::vector<RecordIndex>{0, 1, 2, 0, 4, 1, 4, 7}));
}

TEST(NameTable, KeepsEveryNameThroughGrowingAndClearing) {
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) names.push_back("rom" + std::to_string(i));
  NameTable table;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::vector<RecordIndex> found = insert_all(table, names);
    for (size_t i = 0; i < names.size(); ++i) ASSERT_EQ(found[i], static_cast<RecordIndex>(i));
    EXPECT_EQ(table.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) ASSERT_EQ(table.find(names[i], Names{names}).found, RecordIndex(i));
    table.clear();
    // a small table after a big one
    EXPECT_EQ(insert_all(table, {names[0], names[1]}).size(), 2u);
    table.clear();
    // room made ahead, with names in it already
    const std::vector<std::string> first(names.begin(), names.begin() + 100);
    insert_all(table, first);
    table.reserve(names.size());
    found = insert_all(table, names);
    for (size_t i = 0; i < names.size(); ++i) ASSERT_EQ(found[i], static_cast<RecordIndex>(i));
    EXPECT_EQ(table.size(), names.size());
    table.clear();
  }
}

TEST(NameTable, NamesThatCollideUnderAnUnkeyedHashSpread) {
  struct Case {
    const char* label;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"2000 names in 16 of the 4096 slots the parent index gave them", testing::names_in_few_slots(2000, 4096, 16)},
      {"2048 names of one 64-bit std::hash value", testing::full_hash_collisions(11)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_FALSE(c.names.empty());
    const size_t first_hash = std::hash<std::string_view>{}(c.names[0]);
    size_t same_hash = 0;
    for (const std::string& name : c.names) same_hash += std::hash<std::string_view>{}(name) == first_hash;
    if (c.names.size() == 2048) {
      ASSERT_EQ(same_hash, c.names.size()) << "the colliding names do not collide in this standard library";
    }

    NameTable table;
    insert_all(table, c.names);
    ASSERT_EQ(table.size(), c.names.size());
    for (size_t i = 0; i < c.names.size(); ++i) {
      ASSERT_EQ(table.find(c.names[i], Names{c.names}).found, static_cast<RecordIndex>(i));
    }
    // A table at most half full looks at about two slots per find; names
    // that shared their slots would need about n / 2 each.
    EXPECT_LE(table.probes(), 8 * c.names.size());
  }
}

}  // namespace
}  // namespace quern
