#include "scan/hash_library.h"

#include <dlfcn.h>

namespace quern {

namespace {

struct Loaded {
  CryptoLibrary calls;
  std::string error;  // empty once every call and both digests are found
};

// The name the runtime package installs first; then the library this
// program was built against, wherever it lies.
void* open_library(std::string& error) {
  for (const char* name : {"libcrypto.so.3", QUERN_LIBCRYPTO_PATH}) {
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
    loaded.error = "cannot load libcrypto (" + loaded.error + ")";
    return loaded;
  }
  loaded.error.clear();
#define QUERN_CRYPTO_FIND(name)                                                   \
  loaded.calls.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));  \
  if (loaded.calls.name == nullptr && loaded.error.empty()) {                     \
    loaded.error = "libcrypto has no " #name;                                     \
  }
  QUERN_CRYPTO_CALLS(QUERN_CRYPTO_FIND)
#undef QUERN_CRYPTO_FIND
  if (!loaded.error.empty()) return loaded;
  loaded.calls.md5 = loaded.calls.EVP_MD_fetch(nullptr, "MD5", nullptr);
  loaded.calls.sha1 = loaded.calls.EVP_MD_fetch(nullptr, "SHA1", nullptr);
  if (loaded.calls.md5 == nullptr || loaded.calls.sha1 == nullptr) {
    loaded.error = "libcrypto offers no MD5 or SHA1";
  }
  return loaded;  // the library and the digests stay until the program exits
}

const Loaded& loaded_library() {
  static const Loaded loaded = load();
  return loaded;
}

}  // namespace

const CryptoLibrary* load_crypto_library(std::string& error) {
  const Loaded& loaded = loaded_library();
  if (!loaded.error.empty()) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.calls;
}

}  // namespace quern
