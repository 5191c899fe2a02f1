#include "dat/zlib_library.h"

#include <dlfcn.h>

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quern {

namespace {

struct Loaded {
  ZlibLibrary calls;
  std::string error;  // empty once every call is found
  bool out_of_memory = false;
};

// The loader keeps no errno: exhausted memory is told by its words.
bool loader_out_of_memory(std::string_view reason) {
  return reason.ends_with("failed to map segment from shared object") ||
         reason.find("annot allocate memory") != std::string_view::npos;
}

Loaded load() {
  Loaded loaded;
  void* handle = nullptr;
  for (const char* name : {"libz.so.1", QUERN_ZLIB_PATH}) {
    handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) break;
    const char* reason = dlerror();
    if (reason != nullptr && loader_out_of_memory(reason)) loaded.out_of_memory = true;
    if (loaded.error.empty() && reason != nullptr) loaded.error = reason;
  }
  if (handle == nullptr) {
    loaded.error = "cannot load zlib (" + loaded.error + ")";
    return loaded;
  }
  loaded.error.clear();
  loaded.out_of_memory = false;
  loaded.calls.inflate_init = reinterpret_cast<decltype(&::inflateInit2_)>(dlsym(handle, "inflateInit2_"));
  loaded.calls.inflate = reinterpret_cast<decltype(&::inflate)>(dlsym(handle, "inflate"));
  loaded.calls.inflate_reset = reinterpret_cast<decltype(&::inflateReset)>(dlsym(handle, "inflateReset"));
  loaded.calls.inflate_end = reinterpret_cast<decltype(&::inflateEnd)>(dlsym(handle, "inflateEnd"));
  if (loaded.calls.inflate_init == nullptr || loaded.calls.inflate == nullptr || loaded.calls.inflate_reset == nullptr ||
      loaded.calls.inflate_end == nullptr) {
    loaded.error = "zlib lacks the inflate calls";
  }
  return loaded;  // the library stays loaded until the program exits
}

}  // namespace

const ZlibLibrary& zlib_library() {
  static const Loaded loaded = load();
  if (loaded.out_of_memory) throw std::bad_alloc();
  if (!loaded.error.empty()) throw std::runtime_error(loaded.error);
  return loaded.calls;
}

}  // namespace quern
