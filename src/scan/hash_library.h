#pragma once

#include <openssl/evp.h>

#include <string>

namespace quern {

// The libcrypto functions a scan hashes with, loaded when the first ROM
// folder is scanned: linked in, the library would be loaded at every start
// of the program, for the few runs that scan a collection.
#define QUERN_CRYPTO_CALLS(call) \
  call(EVP_DigestFinal_ex)       \
  call(EVP_DigestInit_ex2)       \
  call(EVP_DigestUpdate)         \
  call(EVP_MD_CTX_free)          \
  call(EVP_MD_CTX_new)           \
  call(EVP_MD_fetch)             \
  call(EVP_MD_free)

struct CryptoLibrary {
#define QUERN_CRYPTO_POINTER(name) decltype(&::name) name = nullptr;
  QUERN_CRYPTO_CALLS(QUERN_CRYPTO_POINTER)
#undef QUERN_CRYPTO_POINTER
  // Fetched once: a lookup by name for every file would cost more than
  // hashing a small one.
  EVP_MD* md5 = nullptr;
  EVP_MD* sha1 = nullptr;
};

// The library, loaded on the first call (by one thread however many ask);
// null when it cannot be loaded, with the reason in error.
const CryptoLibrary* load_crypto_library(std::string& error);

}  // namespace quern
