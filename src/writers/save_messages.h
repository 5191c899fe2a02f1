#pragma once

#include <string_view>

#include "dat/console.h"

namespace quern {

// "Writing <path> in <format> format...", "Appending to" in "a" mode.
void print_progress(std::string_view path, std::string_view mode, std::string_view format, Console& out);

// A save's last line and its result: "All done!" and 0 when the file was
// written whole, "Error writing <path>" and 1 otherwise.
int print_save_result(bool written, std::string_view path, Console& out);

}  // namespace quern
