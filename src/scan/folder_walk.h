#pragma once

#include <string>

#include "scan/scan_plan.h"

namespace quern {

// Lists the games of the folder at root and the files to read for them,
// without reading any. Names beginning with "." are passed over, and so are
// devices, FIFOs and sockets; symbolic links are followed, except a link to
// a folder above it (a loop) or one leading back into the scanned folder,
// which is reported and passed over. With a game filter, only the entries
// that make that game are listed. Returns 0, or the system's error when
// root cannot be listed.
int walk_rom_folder(const std::string& root, const std::string& game_filter, ScanPlan& plan);

// The game an entry directly inside the folder makes: a folder's name, or
// a file's name without its last extension.
std::string game_name_of(const std::string& entry, bool folder);

}  // namespace quern
