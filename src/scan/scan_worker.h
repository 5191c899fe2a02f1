#pragma once

#include <string>
#include <vector>

#include "scan/rom_hasher.h"
#include "scan/scan_plan.h"
#include "scan/scan_progress.h"

namespace quern {

// What one thread of a scan reads and hashes with: its bounded buffer is
// all the memory a file's bytes take, however big the file.
struct ScanWorker {
  ScanWorker(const HashLibrary& crypto, ScanProgress& scan_progress)
      : hasher(crypto), progress(scan_progress) {}

  RomHasher hasher;
  std::vector<char> buffer = std::vector<char>(k_buffer_size);
  ScanProgress& progress;

  static constexpr size_t k_buffer_size = size_t{1} << 20;
};

// Reads what job names into plan: the hashes of a folder's file, or the
// ROMs of a file directly inside the scanned folder. What cannot be read is
// left out and noted in the job.
void run_scan_job(ScanJob& job, ScanPlan& plan, ScanWorker& worker);

}  // namespace quern
