/*
 * Words the console lines that open and end a save.
 */
#include "writers/save_messages.h"

#include "dat/text.h"

namespace quern {

// Only the first letter of mode counts: "wb" gives "Writing", while an empty mode gives "Appending
// to".
void print_progress(std::string_view path, std::string_view mode, std::string_view format, Console& out) {
  out.print(cat(mode.starts_with("w") ? "Writing" : "Appending to", " ", path, " in ", format, " format...\n"));
}

int print_save_result(bool written, std::string_view path, Console& out) {
  if (!written) {
    out.print(cat("Error writing ", path, "\n"));
    return 1;
  }
  out.print("\nAll done!\n");
  return 0;
}

}  // namespace quern
