#include "writers/writers.h"

namespace quern {

// Placeholder until the writer lands.
int save_romcenter(const DatFile&, const std::string&, std::string_view, Console&) { return 1; }

}  // namespace quern
