/*
 * Words the console messages around a save and turns its outcome into a return value.
 */
#include "writers/save_messages.h"

#include <cstring>

#include "dat/text.h"

namespace quern {

void print_progress(std::string_view path, std::string_view mode, std::string_view format, Console& out) {
  // Only the first letter of mode counts: "wb" is writing too, an empty mode appending.
  out.print(cat(mode.starts_with("w") ? "Writing" : "Appending to", " ", path, " in ", format, " format...\n"));
}

int print_save_result(bool written, int error, std::string_view path, Console& out) {
  if (!written) {
    print_write_error(path, error, out);
    return 1;
  }
  out.print("\nAll done!\n");
  return 0;
}

}  // namespace quern

namespace quern {

void print_write_error(std::string_view path, int error, Console& out) {
  out.print(cat("Error writing ", path, "\n"));
  // With error 0 there is no errno to explain, and strerror would describe success.
  print_reason(path, error != 0 ? std::strerror(error) : "could not be written", out);
}

}  // namespace quern
