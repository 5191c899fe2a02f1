#pragma once

#include <string>
#include <string_view>

#include "dat/console.h"
#include "dat/records.h"

namespace quern {

// Each returns 0 when the file was written, 1 when it could not be opened
// or written (the reason is printed on out).
int save_listinfo(const DatFile& dat, const std::string& path, std::string_view mode, Console& out);
int save_mess_listinfo(const DatFile& dat, const std::string& path, std::string_view mode, Console& out);
int save_clrmamepro_listinfo(const DatFile& dat, const std::string& path, std::string_view mode, Console& out);
int save_romcenter(const DatFile& dat, const std::string& path, std::string_view mode, Console& out);
int save_xml(const DatFile& dat, const std::string& path, std::string_view mode, Console& out);

}  // namespace quern
