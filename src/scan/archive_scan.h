#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dat/unpacker.h"
#include "scan/scan_plan.h"
#include "scan/scan_worker.h"

namespace quern {

// How a file directly inside the scanned folder holds ROMs, told by its
// first bytes as packed datfiles are: an archive (zip, 7z, a tar, a tar in
// a compression) or a lone compressed stream, or none (a loose ROM).
struct ArchiveForm {
  Packing packing = Packing::none;
  bool tar = false;  // a tar without compression

  bool archive() const { return packing != Packing::none || tar; }
};

ArchiveForm archive_form(std::string_view first_bytes);

// Reads every file entry of the archive open as fd into roms, named by its
// path inside the archive (a lone compressed stream is one ROM named
// game_name), each hashed as it is unpacked. An entry that cannot be read
// is noted in job and left out; a member whose bytes disagree with the CRC
// its archive holds is noted and keeps the CRC of its bytes. False, with
// the reason, when the archive cannot be read.
bool scan_archive(int fd, ArchiveForm form, const std::string& game_name, ScanJob& job, ScanWorker& worker,
                  std::vector<ScannedRom>& roms, std::string& reason);

}  // namespace quern
