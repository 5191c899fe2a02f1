#include "dat/archive_library.h"

#include <dlfcn.h>

#include <cerrno>
#include <new>
#include <string_view>

namespace quern {

namespace {

struct Loaded {
  ArchiveLibrary calls;
  std::string error;  // empty once every call is found
  bool out_of_memory = false;  // the loader could not map the libraries
};

// The name the runtime package installs first; then the library this
// program was built against, wherever it lies.
// The loader keeps no errno: exhausted memory is told by its words. A
// mapping refused for another reason (a file system without exec) names it.
bool loader_out_of_memory(std::string_view reason) {
  constexpr std::string_view k_unmapped = "failed to map segment from shared object";
  return reason.ends_with(k_unmapped) || reason.find("annot allocate memory") != std::string_view::npos;
}

void* open_library(std::string& error, bool& out_of_memory) {
  for (const char* name : {"libarchive.so.13", QUERN_LIBARCHIVE_PATH}) {
    errno = 0;
    if (void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
      out_of_memory = false;
      return handle;
    }
    const int code = errno;
    const char* reason = dlerror();
    out_of_memory = out_of_memory || code == ENOMEM || (reason != nullptr && loader_out_of_memory(reason));
    if (error.empty() && reason != nullptr) error = reason;
  }
  return nullptr;
}

Loaded load() {
  Loaded loaded;
  void* handle = open_library(loaded.error, loaded.out_of_memory);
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
