// ClrMamePro Listinfo: the Listinfo of today's ROM managers. A header block
// "clrmamepro ( ... )" opens the file, and entries carry what classic
// Listinfo passes over: year, manufacturer, the ROMs' md5, sha1 and status
// flags, and disk statements. The Listinfo interpreter reads it all when
// the datfile's format has FORMAT_HASHES; its registry row names the
// Listinfo statements.
#include "readers/readers.h"

namespace quern {

bool identify_clrmamepro_listinfo(const IdentifyLines& lines) {
  for (const std::string& line : lines) {
    if (std::string_view(line).starts_with("clrmamepro (")) {
      return true;
    }
  }
  return false;
}

}  // namespace quern
