#pragma once

#include <initializer_list>
#include <string>

namespace quern {

// A library opened on demand, so that a run that does not need it does not
// pay for loading it.
struct OpenedLibrary {
  void* handle = nullptr;    // null when none of the names could be loaded
  std::string error;         // the loader's reason for the first name that failed
  bool out_of_memory = false;  // the loader ran out of memory mapping it
};

// Opens the first of names that loads: the name the runtime package installs
// first, then the library this program was built against, wherever it lies.
// It stays loaded until the program exits.
OpenedLibrary open_shared_library(std::initializer_list<const char*> names);

}  // namespace quern
