// Clearing a datfile's records before a load: every record and counter
// gone, the room of the arrays kept or freed as asked, and the records of
// hashes touched only by the formats that have them.
#include <gtest/gtest.h>

#include "dat/dat_format.h"
#include "dat/records.h"

namespace quern {
namespace {

// Formats with and without the records of hashes.
constexpr DatFormat k_classic{"", "", 0x27f, nullptr, {}, nullptr};
constexpr DatFormat k_hashed{"", "", 0x67f, nullptr, {}, nullptr};

// A datfile with one record of every kind and every counter set.
DatFile filled(const DatFormat& format) {
  DatFile dat;
  dat.format = &format;
  dat.games.emplace_back().name.assign("pacman");
  dat.roms.emplace_back("pacman.6e", "", "4096", "c1e6ab10");
  dat.name_sets.emplace_back();
  dat.rom_names.emplace_back();
  dat.samples.emplace_back();
  dat.rom_details.emplace_back();
  dat.game_details.emplace_back();
  dat.disks.emplace_back();
  dat.header.push_back({"name", "MAME"});
  dat.header_settings.push_back({"forcemerging", "full"});
  dat.game_count = dat.parent_count = dat.clone_count = dat.resource_count = 1;
  dat.sample_count = dat.rom_count = dat.resource_rom_count = dat.disk_count = 1;
  return dat;
}

void expect_classic_records_cleared(const DatFile& dat) {
  EXPECT_TRUE(dat.games.empty());
  EXPECT_TRUE(dat.roms.empty());
  EXPECT_TRUE(dat.name_sets.empty());
  EXPECT_TRUE(dat.rom_names.empty());
  EXPECT_TRUE(dat.samples.empty());
  for (int32_t count : {dat.game_count, dat.parent_count, dat.clone_count, dat.resource_count, dat.sample_count,
                        dat.rom_count, dat.resource_rom_count}) {
    EXPECT_EQ(count, 0);
  }
}

TEST(ClearRecords, KeptRoomLeavesTheArraysTheirCapacity) {
  DatFile dat = filled(k_classic);
  dat.games.reserve(100);
  dat.roms.reserve(200);
  clear_records(dat, Room::kept);
  expect_classic_records_cleared(dat);
  EXPECT_GE(dat.games.capacity(), 100u);
  EXPECT_GE(dat.roms.capacity(), 200u);
}

TEST(ClearRecords, FreedRoomGivesTheArraysBack) {
  DatFile dat = filled(k_classic);
  dat.games.reserve(100);
  dat.roms.reserve(200);
  clear_records(dat, Room::freed);
  expect_classic_records_cleared(dat);
  EXPECT_EQ(dat.games.capacity(), 0u);
  EXPECT_EQ(dat.roms.capacity(), 0u);
  EXPECT_EQ(dat.name_sets.capacity(), 0u);
  EXPECT_EQ(dat.samples.capacity(), 0u);
}

TEST(ClearRecords, TheRecordsOfHashesGoOnlyUnderTheirFlag) {
  for (Room room : {Room::kept, Room::freed}) {
    DatFile classic = filled(k_classic);
    clear_records(classic, room);
    EXPECT_EQ(classic.rom_details.size(), 1u);
    EXPECT_EQ(classic.game_details.size(), 1u);
    EXPECT_EQ(classic.disks.size(), 1u);
    EXPECT_EQ(classic.header.size(), 1u);
    EXPECT_EQ(classic.header_settings.size(), 1u);
    EXPECT_EQ(classic.disk_count, 1);

    DatFile hashed = filled(k_hashed);
    clear_records(hashed, room);
    expect_classic_records_cleared(hashed);
    EXPECT_TRUE(hashed.rom_details.empty());
    EXPECT_TRUE(hashed.game_details.empty());
    EXPECT_TRUE(hashed.disks.empty());
    EXPECT_TRUE(hashed.header.empty());
    EXPECT_TRUE(hashed.header_settings.empty());
    EXPECT_EQ(hashed.disk_count, 0);
  }
}

}  // namespace
}  // namespace quern
