#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/rom_hasher.h"

namespace quern {

// A ROM or a disk found in a collection, with the hashes of its bytes (a
// disk has only the SHA1 its header holds).
struct ScannedRom {
  std::string name;
  uint64_t size = 0;
  RomHashes hashes;
  bool disk = false;
  bool read = false;  // false when it could not be read: it is left out
};

// One entry directly inside the scanned folder.
struct ScannedGame {
  std::string name;
  std::string entry;  // the entry's own name, which orders games of one name
  std::vector<ScannedRom> roms;
  bool left_out = false;  // its archive or file could not be read
};

// One piece of the scan's work: a file of a game's subfolder (whose ROM
// slot is made by the walk), or a file directly inside the scanned folder
// (a loose ROM, a disk, or an archive of ROMs), or only the messages the
// walk left at this point.
struct ScanJob {
  enum class Kind { folder_file, top_file, notes };
  Kind kind = Kind::notes;
  size_t game = 0;
  size_t rom = 0;
  std::string path;  // as shown in messages: the folder's path as given, then the entry's
  uint64_t size = 0;
  // What the job found worth saying ("Warning: ..." lines), printed once the
  // scan is over in the order of the jobs, and how many entries it left out.
  std::string notes;
  int skipped = 0;
};

// What the walk found: the games and the work of reading them, in the
// order of the walk (names in byte order at every level).
struct ScanPlan {
  std::vector<ScannedGame> games;
  std::vector<ScanJob> jobs;
  uint64_t files = 0;  // the files to read
  uint64_t bytes = 0;  // their sizes
};

// "Warning: <path> skipped: <reason>".
std::string skipped_note(const std::string& path, const std::string& reason);

}  // namespace quern
