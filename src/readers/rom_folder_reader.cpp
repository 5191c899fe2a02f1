// A folder of ROMs read as a datfile: each entry directly inside it is a
// game (a subfolder of files, an archive, or one loose file), every ROM
// hashed from its bytes. The files are read on several threads, one file
// (or one archive) per thread at a time; the records are then made in name
// order, so they are the same whatever order the files were found in.
#include <algorithm>
#include <atomic>
#include <new>

#include "dat/console.h"
#include "parallel/thread_pool.h"
#include "readers/interpreter.h"
#include "readers/readers.h"
#include "scan/folder_walk.h"
#include "scan/scan_worker.h"

namespace quern {

namespace {

// Reads every file of plan on threads threads, the biggest first, so that
// no big file is left for the end while the other threads wait.
void run_jobs(ScanPlan& plan, const HashLibrary& crypto, unsigned threads) {
  std::vector<size_t> order;
  for (size_t i = 0; i < plan.jobs.size(); ++i) {
    if (plan.jobs[i].kind != ScanJob::Kind::notes) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&plan](size_t a, size_t b) { return plan.jobs[a].size > plan.jobs[b].size; });
  ScanProgress progress(plan.files, plan.bytes);
  std::atomic<size_t> next{0};
  const auto parts = static_cast<unsigned>(std::clamp<size_t>(order.size(), 1, threads));
  run_parts(parts, [&](unsigned) {
    ScanWorker worker(crypto, progress);
    for (size_t k = next.fetch_add(1); k < order.size(); k = next.fetch_add(1)) {
      run_scan_job(plan.jobs[order[k]], plan, worker);
    }
  });
}

// Games in byte order of their names (of their entries for equal names),
// ROMs and disks in byte order of their names within a game.
void sort_plan(ScanPlan& plan) {
  std::sort(plan.games.begin(), plan.games.end(), [](const ScannedGame& a, const ScannedGame& b) {
    return a.name != b.name ? a.name < b.name : a.entry < b.entry;
  });
  for (ScannedGame& game : plan.games) {
    std::stable_sort(game.roms.begin(), game.roms.end(),
                     [](const ScannedRom& a, const ScannedRom& b) { return a.name < b.name; });
  }
}

void add_disk(DatFile& dat, const ScannedRom& rom, RecordIndex& first, RecordIndex& last) {
  const auto index = static_cast<RecordIndex>(dat.disks.size());
  DiskRecord& disk = dat.disks.emplace_back();
  disk.name.assign(rom.name);
  disk.sha1.assign(rom.hashes.sha1);
  if (first == k_none) {
    first = index;
  } else {
    dat.disks[static_cast<size_t>(last)].next = index;
  }
  last = index;
}

void add_rom(Interpreter& in, DatFile& dat, const ScannedRom& scanned) {
  const RecordIndex index = in.link_rom();
  RomRecord& rom = dat.roms[static_cast<size_t>(index)];
  rom.name.assign(scanned.name);
  rom.size.assign(without_leading_zeros(std::to_string(scanned.size)));
  rom.crc.assign(scanned.hashes.crc);
  dat.rom_details.resize(dat.roms.size());
  RomDetails& details = dat.rom_details[static_cast<size_t>(index)];
  details.md5.assign(scanned.hashes.md5);
  details.sha1.assign(scanned.hashes.sha1);
}

void make_records(Interpreter& in, DatFile& dat, const ScanPlan& plan) {
  for (const ScannedGame& game : plan.games) {
    if (game.left_out) continue;
    in.set_name(game.name);
    in.set_description(game.name);
    RecordIndex first_disk = k_none;
    RecordIndex last_disk = k_none;
    for (const ScannedRom& rom : game.roms) {
      if (!rom.read) continue;
      if (rom.disk) {
        add_disk(dat, rom, first_disk, last_disk);
      } else {
        add_rom(in, dat, rom);
      }
    }
    if (first_disk != k_none) {
      in.set_details(static_cast<RecordIndex>(dat.game_details.size()));
      dat.game_details.push_back(GameDetails{{}, {}, first_disk});
    }
    in.commit();
  }
  dat.disk_count = static_cast<int32_t>(dat.disks.size());
}

int read_rom_folder(DatFile& dat, const LoadOptions& options, Console& out) {
  Interpreter in(dat, options, out);
  dat.rom_details.clear();
  dat.game_details.clear();
  dat.disks.clear();
  dat.header.clear();
  dat.disk_count = 0;
  ScanPlan plan;
  if (const int error = walk_rom_folder(dat.path, options.game_filter, plan); error != 0) {
    print_open_error(dat.path, error, out);
    return 1;
  }
  std::string error;
  const HashLibrary* crypto = load_hash_library(error);
  if (crypto == nullptr) {
    out.print(cat("Error reading ", dat.path, ": ", error, "\n"));
    return 1;
  }
  run_jobs(plan, *crypto, worker_threads());
  int skipped = 0;
  for (const ScanJob& job : plan.jobs) {
    out.print(job.notes);
    skipped += job.skipped;
  }
  if (skipped != 0) {
    out.print(cat("Warning: ", skipped, " entries could not be read; they are missing from the result.\n"));
  }
  sort_plan(plan);
  make_records(in, dat, plan);
  return in.end_of_file();
}

}  // namespace

bool identify_rom_folder(const IdentifyLines&) { return false; }

int load_rom_folder(DatFile& dat, const LoadOptions& options, Console& out) {
  try {
    return read_rom_folder(dat, options, out);
  } catch (const std::bad_alloc&) {
    out.print(k_exhausted_memory);
    return 1;
  }
}

}  // namespace quern
