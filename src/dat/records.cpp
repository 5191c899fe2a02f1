#include "dat/records.h"

#include "memory/page_moves.h"

#include <new>
#include <utility>

namespace quern {

namespace {

// Leak checkers would report records left to the exit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool k_checking_leaks = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool k_checking_leaks = true;
#else
constexpr bool k_checking_leaks = false;
#endif
#else
constexpr bool k_checking_leaks = false;
#endif

// The plain build frees them as the leak checkers' build does.
constexpr bool k_freeing_records = k_checking_leaks || k_plain_memory;

template <typename Records>
void clear(Records& records, Room room) {
  if (room == Room::freed) {
    Records().swap(records);
  } else {
    records.clear();
  }
}

}  // namespace

void clear_records(DatFile& dat, Room room) {
  clear(dat.games, room);
  clear(dat.roms, room);
  clear(dat.name_sets, room);
  clear(dat.rom_names, room);
  clear(dat.samples, room);
  dat.game_count = 0;
  dat.parent_count = 0;
  dat.clone_count = 0;
  dat.resource_count = 0;
  dat.sample_count = 0;
  dat.rom_count = 0;
  dat.resource_rom_count = 0;
  if ((dat.format->flags & FORMAT_HASHES) != 0) {
    clear(dat.rom_details, room);
    clear(dat.game_details, room);
    clear(dat.disks, room);
    clear(dat.header, room);
    clear(dat.header_settings, room);
    dat.disk_count = 0;
  }
}

int release_dat(DatFile& dat) {
  // swap with empties so the memory really goes back
  std::vector<HeaderField>().swap(dat.header);
  std::vector<HeaderField>().swap(dat.header_settings);
  RecordVector<DiskRecord>().swap(dat.disks);
  std::vector<GameDetails>().swap(dat.game_details);
  RecordVector<RomDetails>().swap(dat.rom_details);
  RecordVector<SampleRecord>().swap(dat.samples);
  RecordVector<RomNameSet>().swap(dat.name_sets);
  RecordVector<RomName>().swap(dat.rom_names);
  RecordVector<RomRecord>().swap(dat.roms);
  RecordVector<GameRecord>().swap(dat.games);
  dat.input.reset();
  return 0;
}

void leave_records_to_exit(DatFile& dat) {
  dat.input.reset();
  // never deleted: the process ends before anything could use it
  if (!k_freeing_records && new (std::nothrow) DatFile(std::move(dat)) != nullptr) {
    return;
  }
  release_dat(dat);
}

}  // namespace quern
