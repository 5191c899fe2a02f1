/*
 * Finds the libarchive functions at run time with dlsym and keeps them in one table shared by the
 * whole process. The outcome of the load is kept, whether good or bad, so later calls get the same
 * table or the same error without another try.
 */
#include "dat/archive_library.h"

#include <dlfcn.h>

#include <new>

#include "dat/shared_library.h"

namespace quern {

namespace {

struct Loaded {
  ArchiveLibrary calls;
  std::string error;  // empty once every call is found
  bool out_of_memory = false;  // the loader could not map the libraries
};

Loaded load() {
  Loaded loaded;
  OpenedLibrary library = open_shared_library({"libarchive.so.13", QUERN_LIBARCHIVE_PATH});
  void* handle = library.handle;
  if (handle == nullptr) {
    loaded.error = "cannot load libarchive (" + library.error + ")";
    loaded.out_of_memory = library.out_of_memory;
    return loaded;
  }
// A function that isn't found leaves its pointer null, and only the first such function sets the
// error.
#define QUERN_ARCHIVE_FIND(name)                                                       \
  loaded.calls.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));       \
  if (loaded.calls.name == nullptr && loaded.error.empty()) {                          \
    loaded.error = "libarchive has no " #name;                                         \
  }
  QUERN_ARCHIVE_CALLS(QUERN_ARCHIVE_FIND)
#undef QUERN_ARCHIVE_FIND
  return loaded;  // the library stays loaded until the program exits
}

const Loaded& loaded_library() {
  static const Loaded loaded = load();
  return loaded;
}

}  // namespace

const ArchiveLibrary* load_archive_library(std::string& error) {
  const Loaded& loaded = loaded_library();
  // Tested before the error text, because running out of memory sets both and must throw instead
  // of returning null.
  if (loaded.out_of_memory) {
    throw std::bad_alloc();
  }
  if (!loaded.error.empty()) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.calls;
}

const ArchiveLibrary& archive_library() { return loaded_library().calls; }

}  // namespace quern
