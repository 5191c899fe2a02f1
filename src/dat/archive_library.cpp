#include "dat/archive_library.h"

#include <dlfcn.h>

namespace quern {

namespace {

struct Loaded {
  ArchiveLibrary calls;
  std::string error;  // empty once every call is found
};

// The name the runtime package installs first; then the library this
// program was built against, wherever it lies.
void* open_library(std::string& error) {
  for (const char* name : {"libarchive.so.13", QUERN_LIBARCHIVE_PATH}) {
    if (void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL)) return handle;
    const char* reason = dlerror();
    if (error.empty() && reason != nullptr) error = reason;
  }
  return nullptr;
}

Loaded load() {
  Loaded loaded;
  void* handle = open_library(loaded.error);
  if (handle == nullptr) {
    loaded.error = "cannot load libarchive (" + loaded.error + ")";
    return loaded;
  }
  loaded.error.clear();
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
  if (!loaded.error.empty()) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.calls;
}

const ArchiveLibrary& archive_library() { return loaded_library().calls; }

}  // namespace quern
