/*
 * Looks up zlib's inflate functions by name at run time and hands them out as typed pointers.
 * load() records a failure as data instead of throwing; zlib_library() turns that stored result
 * into a reference or an exception on each call, so a failed load is not tried again.
 */
#include "dat/zlib_library.h"

#include <dlfcn.h>

#include <new>
#include <stdexcept>
#include <string>

#include "dat/shared_library.h"

namespace quern {

namespace {

struct Loaded {
  ZlibLibrary calls;
  std::string error;  // empty once every call is found
  bool out_of_memory = false;
};

Loaded load() {
  Loaded loaded;
  OpenedLibrary library = open_shared_library({"libz.so.1", QUERN_ZLIB_PATH});
  void* handle = library.handle;
  if (handle == nullptr) {
    loaded.error = "cannot load zlib (" + library.error + ")";
    loaded.out_of_memory = library.out_of_memory;
    return loaded;
  }
  // The exported symbol behind the inflateInit2 macro; unlike the macro, it also takes the zlib
  // version and the stream size from its caller.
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
  // Tested before error, which load() fills in this case too.
  if (loaded.out_of_memory) throw std::bad_alloc();
  if (!loaded.error.empty()) throw std::runtime_error(loaded.error);
  return loaded.calls;
}

}  // namespace quern
