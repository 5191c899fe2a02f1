/*
 * Loads libcrypto and libdeflate at run time and collects pointers to the functions a scan calls.
 * load stops with an error text at the first stage that fails, loaded_library keeps its result for
 * the life of the process, and load_hash_library hands out the pointers if no error was recorded.
 * A failure is kept too, so later calls report the same reason without trying again.
 */
#include "scan/hash_library.h"

#include <dlfcn.h>

#include "dat/shared_library.h"

namespace quern {

namespace {

struct Loaded {
  HashLibrary calls;
  std::string error;  // empty once every call and both digests are found
};

Loaded load() {
  Loaded loaded;
  OpenedLibrary crypto = open_shared_library({"libcrypto.so.3", QUERN_LIBCRYPTO_PATH});
  void* handle = crypto.handle;
  if (handle == nullptr) {
    loaded.error = "cannot load libcrypto (" + crypto.error + ")";
    return loaded;
  }
// Takes each pointer's type from the OpenSSL header, and keeps the first missing name as the
// error.
#define QUERN_CRYPTO_FIND(name)                                                   \
  loaded.calls.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));  \
  if (loaded.calls.name == nullptr && loaded.error.empty()) {                     \
    loaded.error = "libcrypto has no " #name;                                     \
  }
  QUERN_CRYPTO_CALLS(QUERN_CRYPTO_FIND)
#undef QUERN_CRYPTO_FIND
  if (!loaded.error.empty()) return loaded;
  // Must follow the check above, since EVP_MD_fetch is itself one of the pointers just looked up.
  loaded.calls.md5 = loaded.calls.EVP_MD_fetch(nullptr, "MD5", nullptr);
  loaded.calls.sha1 = loaded.calls.EVP_MD_fetch(nullptr, "SHA1", nullptr);
  if (loaded.calls.md5 == nullptr || loaded.calls.sha1 == nullptr) {
    loaded.error = "libcrypto offers no MD5 or SHA1";
    return loaded;
  }
  OpenedLibrary libdeflate = open_shared_library({"libdeflate.so.0", QUERN_LIBDEFLATE_PATH});
  void* deflate = libdeflate.handle;
  if (deflate == nullptr) {
    loaded.error = "cannot load libdeflate (" + libdeflate.error + ")";
    return loaded;
  }
  loaded.calls.crc32 = reinterpret_cast<decltype(&::libdeflate_crc32)>(dlsym(deflate, "libdeflate_crc32"));
  if (loaded.calls.crc32 == nullptr) {
    loaded.error = "libdeflate has no libdeflate_crc32";
  }
  return loaded;  // the library and the digests stay until the program exits
}

const Loaded& loaded_library() {
  static const Loaded loaded = load();
  return loaded;
}

}  // namespace

const HashLibrary* load_hash_library(std::string& error) {
  const Loaded& loaded = loaded_library();
  if (!loaded.error.empty()) {
    error = loaded.error;
    return nullptr;
  }
  // Points into the static result, so callers must not free it.
  return &loaded.calls;
}

}  // namespace quern
