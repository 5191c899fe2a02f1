#include "compare/compare.h"

namespace quern {

// Placeholder until the comparison lands.
int compare_datfiles(const std::string&, const std::string&, const LoadOptions&, const std::string&, std::string_view,
                     Console&) {
  return 1;
}

}  // namespace quern
