#include "dat/shared_library.h"

#include <dlfcn.h>

#include <cerrno>
#include <string_view>

namespace quern {

namespace {

// The loader keeps no errno of its own: exhausted memory is told by its
// words. A mapping refused for another reason (a file system without exec)
// names it.
bool loader_out_of_memory(std::string_view reason) {
  constexpr std::string_view k_unmapped = "failed to map segment from shared object";
  return reason.ends_with(k_unmapped) || reason.find("annot allocate memory") != std::string_view::npos;
}

}  // namespace

OpenedLibrary open_shared_library(std::initializer_list<const char*> names) {
  OpenedLibrary opened;
  for (const char* name : names) {
    errno = 0;
    if (void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
      return OpenedLibrary{handle, {}, false};
    }
    const int code = errno;
    const char* reason = dlerror();
    opened.out_of_memory = opened.out_of_memory || code == ENOMEM || (reason != nullptr && loader_out_of_memory(reason));
    if (opened.error.empty() && reason != nullptr) opened.error = reason;
  }
  return opened;
}

}  // namespace quern
