#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dat/compact_text.h"
#include "dat/dat_format.h"
#include "memory/record_vector.h"
#include "dat/shared_text.h"

namespace quern {

// Records link to each other by index into the DatFile's vectors, so the
// vectors may grow and games may be sorted without breaking any link.
using RecordIndex = int32_t;
inline constexpr RecordIndex k_none = -1;

// Game flags.
inline constexpr int32_t GAME_NEOGEO = 0x1;
inline constexpr int32_t GAME_HAS_CLONES = 0x2;
inline constexpr int32_t GAME_RESOURCE = 0x4;
inline constexpr int32_t GAME_DEVICE = 0x8;  // a resource that XML marks isdevice, not isbios

// One name of a ROM in a name set, with the size given with it (empty when none).
struct RomName {
  CompactText name;
  CompactText size;  // decimal text, leading zeros removed; empty when unknown
};
// Byte-relocated (see k_relocatable): no field points into the record.
template <>
inline constexpr bool k_relocatable<RomName> = true;
static_assert(holds_fields_of<RomName>(2 * sizeof(CompactText)));

// A ROM is its name and size, so that a name set holding just those can
// be the ROM itself rather than a copy of them.
struct RomRecord : RomName {
  RomRecord() = default;
  RomRecord(std::string_view name_text, std::string_view merge_text, std::string_view size_text,
            std::string_view crc_text, RecordIndex next_rom = k_none)
      : RomName{name_text, size_text}, merge(merge_text), crc(crc_text), next(next_rom) {}

  CompactText merge;
  CompactText crc;  // as read; Listinfo text pads it to 8 characters
  RecordIndex next = k_none;
};
// Byte-relocated (see k_relocatable): no field points into the record.
template <>
inline constexpr bool k_relocatable<RomRecord> = true;
static_assert(holds_fields_of<RomRecord>(sizeof(RomName) + 2 * sizeof(CompactText) + sizeof(RecordIndex)));

// Alternative names and sizes of one ROM; entry i of DatFile::name_sets
// belongs to entry i of DatFile::roms. Its names lie together in
// DatFile::rom_names (see names_of), so a set needs no allocation of its
// own; the used names are the leading ones that are not empty. A set of
// one name that is the ROM's own name and size (most sets) has first
// k_own_name and keeps no names of its own: it reads as the ROM's.
struct RomNameSet {
  RecordIndex first = 0;
  int32_t count = 0;
  RecordIndex next = k_none;
};
// Byte-relocated (see k_relocatable): no field points into the record.
template <>
inline constexpr bool k_relocatable<RomNameSet> = true;
static_assert(holds_fields_of<RomNameSet>(2 * sizeof(RecordIndex) + sizeof(int32_t)));
inline constexpr RecordIndex k_own_name = k_none;

// Hashes and status of a ROM; entry i of DatFile::rom_details belongs to
// entry i of DatFile::roms. Only formats with FORMAT_HASHES fill them, so the
// records of the other formats stay as small as they were.
struct RomDetails {
  CompactText md5;
  CompactText sha1;
  CompactText status;  // empty for good
};
// Byte-relocated (see k_relocatable): no field points into the record.
template <>
inline constexpr bool k_relocatable<RomDetails> = true;
static_assert(holds_fields_of<RomDetails>(3 * sizeof(CompactText)));

struct DiskRecord {
  CompactText name;
  CompactText merge;
  CompactText md5;
  CompactText sha1;
  CompactText status;  // empty for good
  RecordIndex next = k_none;
};
// Byte-relocated (see k_relocatable): no field points into the record.
template <>
inline constexpr bool k_relocatable<DiskRecord> = true;
static_assert(holds_fields_of<DiskRecord>(5 * sizeof(CompactText) + sizeof(RecordIndex)));

// What a game of a FORMAT_HASHES format carries beyond the classic fields.
struct GameDetails {
  std::string year;
  std::string manufacturer;
  RecordIndex disks = k_none;
};

// One field of a datfile's header (name, description, version...).
struct HeaderField {
  std::string name;
  std::string text;
};

struct SampleRecord {
  CompactText name;
  RecordIndex next = k_none;
};
// Byte-relocated (see k_relocatable): no field points into the record.
template <>
inline constexpr bool k_relocatable<SampleRecord> = true;
static_assert(holds_fields_of<SampleRecord>(sizeof(CompactText) + sizeof(RecordIndex)));

struct GameRecord {
  NameText name;  // shared with the games that inherit it
  SharedText description;  // shared with the games that inherit it
  CompactText cloneof;
  SharedText parent_description;  // shares the parent's description
  CompactText romof;
  CompactText sampleof;
  int32_t flags = 0;
  RecordIndex roms = k_none;
  RecordIndex name_sets = k_none;
  RecordIndex samples = k_none;
  RecordIndex details = k_none;  // into DatFile::game_details, only under FORMAT_HASHES
};
// Byte-relocated (see k_relocatable): no field points into the record, a
// short name included.
template <>
inline constexpr bool k_relocatable<GameRecord> = true;
static_assert(holds_fields_of<GameRecord>(sizeof(NameText) + 2 * sizeof(SharedText) + 3 * sizeof(CompactText) +
                                          sizeof(int32_t) + 4 * sizeof(RecordIndex)));

class DatInput;

// The game filter is empty when every game is wanted.
struct LoadOptions {
  std::string game_filter;
  int clones = 0;
  unsigned threads = 0;  // the threads a load may read a file in parts on; 0: worker_threads()
};

struct DatFile {
  std::string path;
  // The registry's row that identification chose; it names the format's
  // description, flags, reader hooks and writer.
  const DatFormat* format = &k_no_format;
  bool rom_folder = false;  // a folder of ROMs, scanned: it holds bytes, not a list

  int32_t game_count = 0;
  int32_t parent_count = 0;
  int32_t clone_count = 0;
  int32_t resource_count = 0;
  int32_t sample_count = 0;
  int32_t rom_count = 0;
  int32_t resource_rom_count = 0;

  RecordVector<GameRecord> games;
  RecordVector<RomRecord> roms;
  RecordVector<RomNameSet> name_sets;  // only under FORMAT_NAME_SETS
  RecordVector<RomName> rom_names;     // the names of every name set
  RecordVector<SampleRecord> samples;

  // Only under FORMAT_HASHES.
  RecordVector<RomDetails> rom_details;  // parallel to roms
  std::vector<GameDetails> game_details;
  RecordVector<DiskRecord> disks;
  std::vector<HeaderField> header;
  std::vector<HeaderField> header_settings;  // header, forcemerging, forcenodump, forcepacking
  int32_t disk_count = 0;

  // The datfile as identification opened it; the load reads it again from
  // its first byte, so the file is opened only once.
  std::shared_ptr<DatInput> input;
};

// What a load starts from: no games, ROMs, name sets, ROM names or
// samples, every counter 0 and, under FORMAT_HASHES, no details, disks or
// header either. Room::kept leaves the arrays the room they had, for the
// records to come; Room::freed frees it now, for a load that sizes its
// arrays itself.
enum class Room { kept, freed };
void clear_records(DatFile& dat, Room room);

// Frees the records of a loaded datfile; the counters stay as they were.
int release_dat(DatFile& dat);

// For a program about to exit: closes the datfile's input and leaves its
// records to the exit, which takes the memory back at once, where freeing
// millions of records one by one takes longer than the work on them did.
// A build that checks for leaks frees them, and so does a run without the
// memory to hold them aside.
void leave_records_to_exit(DatFile& dat);

// The names of a name set of dat.name_sets, in order.
inline std::span<const RomName> names_of(const DatFile& dat, const RomNameSet& set) {
  if (set.first == k_own_name) {
    const RomName& own = dat.roms[static_cast<size_t>(&set - dat.name_sets.data())];
    return std::span<const RomName>(&own, 1);
  }
  return std::span<const RomName>(dat.rom_names).subspan(static_cast<size_t>(set.first), static_cast<size_t>(set.count));
}

// Calls fn for each ROM of game, in list order.
template <typename Fn>
void for_each_rom(const DatFile& dat, const GameRecord& game, Fn fn) {
  for (RecordIndex i = game.roms; i != k_none; i = dat.roms[i].next) {
    fn(dat.roms[i]);
  }
}

// Calls fn for each disk of game, in reading order.
template <typename Fn>
void for_each_disk(const DatFile& dat, const GameRecord& game, Fn fn) {
  if (game.details == k_none) return;
  for (RecordIndex i = dat.game_details[game.details].disks; i != k_none; i = dat.disks[i].next) {
    fn(dat.disks[i]);
  }
}

// Calls fn for each sample of game, in reading order.
template <typename Fn>
void for_each_sample(const DatFile& dat, const GameRecord& game, Fn fn) {
  for (RecordIndex i = game.samples; i != k_none; i = dat.samples[i].next) {
    fn(dat.samples[i]);
  }
}

}  // namespace quern
