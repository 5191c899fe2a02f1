#pragma once

#include <string_view>

#include "dat/console.h"

namespace quern {

// "Writing <path> in <format> format...", "Appending to" in "a" mode.
void print_progress(std::string_view path, std::string_view mode, std::string_view format, Console& out);

// A save's last line and its result: "All done!" and 0 when the file was
// written whole, "Error writing <path>" (and why: error, an errno value)
// and 1 otherwise.
int print_save_result(bool written, int error, std::string_view path, Console& out);

// "Error writing <path>", and why on the error stream.
void print_write_error(std::string_view path, int error, Console& out);

}  // namespace quern
