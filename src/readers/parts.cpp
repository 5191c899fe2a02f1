#include "readers/parts.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>

#include "dat/dat_format.h"
#include "dat/dat_input.h"
#include "memory/page_moves.h"
#include "memory/record_vector.h"
#include "dat/records.h"
#include "parallel/thread_pool.h"

namespace quern {

namespace {
// Below this many bytes a part costs more in starting a thread and in
// joining its records than it saves.
constexpr uint64_t k_least_part_bytes = uint64_t{4} << 20;
// On two threads the joining of the parts takes about what the second
// thread saves, and the one pass has the huge pages besides.
constexpr unsigned k_least_threads = 3;
}  // namespace

bool can_load_in_parts(const DatFile& dat, const LoadOptions& options) {
  return options.game_filter.empty() && dat.input != nullptr && dat.input->error().empty() &&
         dat.input->plain_file() >= 0;
}

unsigned part_count(const DatFile& dat, const LoadOptions& options) {
  if (!can_load_in_parts(dat, options)) {
    return 0;
  }
  const unsigned threads = options.threads != 0 ? options.threads : worker_threads();
  if (threads < k_least_threads) {
    return 0;
  }
  const uint64_t parts = std::min<uint64_t>(threads, dat.input->file_size() / k_least_part_bytes);
  return parts >= 2 ? static_cast<unsigned>(parts) : 0;
}

void forget_parts(DatFile& dat) {
  DatFile fresh;
  fresh.path = std::move(dat.path);
  fresh.format = dat.format;
  fresh.input = std::move(dat.input);
  release_dat(dat);
  dat = std::move(fresh);
}

namespace {

void shift(RecordIndex& link, size_t by) {
  if (link != k_none) link += static_cast<RecordIndex>(by);
}

void fix_games(char* at, size_t count, const void* context) {
  const PartRecords& part = *static_cast<const PartRecords*>(context);
  GameRecord* games = reinterpret_cast<GameRecord*>(at);
  for (size_t i = 0; i < count; ++i) {
    shift(games[i].roms, part.first_rom);
    shift(games[i].samples, part.first_sample);
    shift(games[i].name_sets, part.first_rom);
    shift(games[i].details, part.first_details);
  }
}

void fix_roms(char* at, size_t count, const void* context) {
  const PartRecords& part = *static_cast<const PartRecords*>(context);
  RomRecord* roms = reinterpret_cast<RomRecord*>(at);
  for (size_t i = 0; i < count; ++i) shift(roms[i].next, part.first_rom);
}

void fix_name_sets(char* at, size_t count, const void* context) {
  const PartRecords& part = *static_cast<const PartRecords*>(context);
  RomNameSet* sets = reinterpret_cast<RomNameSet*>(at);
  for (size_t i = 0; i < count; ++i) {
    shift(sets[i].first, part.first_name);
    shift(sets[i].next, part.first_rom);
  }
}

void fix_nothing(char*, size_t, const void*) {}

void fix_samples(char* at, size_t count, const void* context) {
  const PartRecords& part = *static_cast<const PartRecords*>(context);
  SampleRecord* samples = reinterpret_cast<SampleRecord*>(at);
  for (size_t i = 0; i < count; ++i) shift(samples[i].next, part.first_sample);
}

void fix_disks(char* at, size_t count, const void* context) {
  const PartRecords& part = *static_cast<const PartRecords*>(context);
  DiskRecord* disks = reinterpret_cast<DiskRecord*>(at);
  for (size_t i = 0; i < count; ++i) shift(disks[i].next, part.first_disk);
}

// The records of every part after the first that are placed by their
// bytes, one placement of each kind.
struct Placements {
  PagePlacement games;
  PagePlacement roms;
  PagePlacement name_sets;
  PagePlacement rom_names;
  PagePlacement samples;
  PagePlacement rom_details;
  PagePlacement disks;

  template <typename Fn>
  void each(Fn fn) {
    for (PagePlacement* placement : {&games, &roms, &name_sets, &rom_names, &samples, &rom_details, &disks}) {
      fn(*placement);
    }
  }
};

template <typename Record>
PagePlacement placement_after(const RecordVector<Record>& into, PagePlacement::FixRecords fix) {
  return PagePlacement(into.size() * sizeof(Record), sizeof(Record), fix);
}

template <typename Record>
void add_piece(PagePlacement& placement, RecordVector<Record>& from, const PartRecords& part) {
  placement.add(reinterpret_cast<char*>(from.data()), from.size(), mapped_bytes(from.data(), from.capacity() * sizeof(Record)),
                &part);
}

template <typename Record>
void place_into(PagePlacement& placement, RecordVector<Record>& into) {
  placement.place_into(reinterpret_cast<char*>(into.data()), mapped_bytes(into.data(), into.capacity() * sizeof(Record)));
}

// Takes the first step of placing the part's records in the datfile,
// their links shifted.
void place(PartRecords& part, unsigned piece, Placements& placements) {
  if (part.placed) return;
  placements.each([&](PagePlacement& placement) { placement.first_step(piece); });
  part.placed = true;
}

// Frees the blocks of a placed part without destroying its records, which
// now belong to the datfile. On one thread, once the others are done:
// giving back mapped blocks, like moving pages, stops every running thread.
void forget_records(PartRecords& part) {
  DatFile& from = part.records;
  forget(from.games);
  forget(from.roms);
  forget(from.name_sets);
  forget(from.rom_names);
  forget(from.samples);
  forget(from.rom_details);
  forget(from.disks);
}

// The games' details are few and hold texts that point into themselves:
// moved one by one, their disk links shifted.
void append_game_details(DatFile& dat, const std::vector<PartRecords*>& parts) {
  size_t total = dat.game_details.size();
  for (const PartRecords* part : parts) total += part->records.game_details.size();
  dat.game_details.reserve(total);
  for (PartRecords* part : parts) {
    for (GameDetails& details : part->records.game_details) {
      shift(details.disks, part->first_disk);
      dat.game_details.push_back(std::move(details));
    }
    std::vector<GameDetails>().swap(part->records.game_details);
  }
}

}  // namespace

void place_parts(DatFile& dat, const std::vector<PartRecords*>& parts) {
  const bool hashes = (dat.format->flags & FORMAT_HASHES) != 0;
  if (hashes) dat.rom_details.resize(dat.roms.size());
  size_t games = dat.games.size();
  size_t roms = dat.roms.size();
  size_t samples = dat.samples.size();
  size_t names = dat.rom_names.size();
  size_t details = dat.game_details.size();
  size_t disks = dat.disks.size();
  const bool name_sets = (dat.format->flags & FORMAT_NAME_SETS) != 0;
  for (PartRecords* part : parts) {
    DatFile& from = part->records;
    part->first_game = games;
    part->first_rom = roms;
    part->first_sample = samples;
    part->first_name = names;
    part->first_details = details;
    part->first_disk = disks;
    names += from.rom_names.size();
    games += from.games.size();
    roms += from.roms.size();
    samples += from.samples.size();
    details += from.game_details.size();
    disks += from.disks.size();
    if (hashes) from.rom_details.resize(from.roms.size());
    dat.rom_count += from.rom_count;
    dat.resource_rom_count += from.resource_rom_count;
    dat.clone_count += from.clone_count;
    dat.resource_count += from.resource_count;
  }
  if (hashes) append_game_details(dat, parts);
  Placements placements{placement_after(dat.games, fix_games),     placement_after(dat.roms, fix_roms),
                        placement_after(dat.name_sets, fix_name_sets), placement_after(dat.rom_names, fix_nothing),
                        placement_after(dat.samples, fix_samples), placement_after(dat.rom_details, fix_nothing),
                        placement_after(dat.disks, fix_disks)};
  for (PartRecords* part : parts) {
    DatFile& from = part->records;
    add_piece(placements.games, from.games, *part);
    add_piece(placements.roms, from.roms, *part);
    add_piece(placements.name_sets, from.name_sets, *part);
    add_piece(placements.rom_names, from.rom_names, *part);
    add_piece(placements.samples, from.samples, *part);
    add_piece(placements.rom_details, from.rom_details, *part);
    add_piece(placements.disks, from.disks, *part);
  }
  const MappedRecords mapped;  // for a datfile's block that grows now
  // nothing throws from here until every uninitialised record is constructed
  grow_uninitialised(dat.games, games);
  grow_uninitialised(dat.roms, roms);
  grow_uninitialised(dat.samples, samples);
  if (name_sets) {
    grow_uninitialised(dat.name_sets, roms);
    grow_uninitialised(dat.rom_names, names);
  }
  if (hashes) {
    grow_uninitialised(dat.rom_details, roms);
    grow_uninitialised(dat.disks, disks);
  }
  place_into(placements.games, dat.games);
  place_into(placements.roms, dat.roms);
  place_into(placements.name_sets, dat.name_sets);
  place_into(placements.rom_names, dat.rom_names);
  place_into(placements.samples, dat.samples);
  place_into(placements.rom_details, dat.rom_details);
  place_into(placements.disks, dat.disks);
  const auto count = static_cast<unsigned>(parts.size());
  std::exception_ptr failure;
  try {
    run_parts(count, [&](unsigned k) { place(*parts[k], k, placements); });
  } catch (...) {
    // no room even to start threads: the records are still made, here
    failure = std::current_exception();
    for (unsigned k = 0; k < count; ++k) place(*parts[k], k, placements);
  }
  for (PartRecords* part : parts) forget_records(*part);
  for (unsigned k = 0; k < count; ++k) {
    placements.each([&](PagePlacement& placement) { placement.second_step(k); });
  }
  if (failure != nullptr) std::rethrow_exception(failure);
}

}  // namespace quern
