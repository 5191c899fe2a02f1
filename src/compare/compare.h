#pragma once

#include <string>
#include <string_view>

#include "dat/console.h"
#include "dat/records.h"

namespace quern {

// Loads both datfiles, compares them game by game and writes the difference
// log to log_path (open_mode "w" or "a"). Returns the exit status.
int compare_datfiles(const std::string& first_path, const std::string& second_path, const LoadOptions& options,
                     const std::string& log_path, std::string_view open_mode, Console& out);

}  // namespace quern
