#pragma once

#include <libdeflate.h>
#include <openssl/evp.h>

#include <string>

namespace quern {

// The libcrypto functions a scan hashes with (and libdeflate's CRC-32),
// loaded when the first ROM folder is scanned: linked in, libcrypto would
// be loaded at every start of the program for the few runs that scan a
// collection, and even libdeflate alone took a fourteenth of the 1 ms
// that `quern --version` takes.
#define QUERN_CRYPTO_CALLS(call) \
  call(EVP_DigestFinal_ex)       \
  call(EVP_DigestInit_ex2)       \
  call(EVP_DigestUpdate)         \
  call(EVP_MD_CTX_free)          \
  call(EVP_MD_CTX_new)           \
  call(EVP_MD_fetch)             \
  call(EVP_MD_free)

struct HashLibrary {
#define QUERN_CRYPTO_POINTER(name) decltype(&::name) name = nullptr;
  QUERN_CRYPTO_CALLS(QUERN_CRYPTO_POINTER)
#undef QUERN_CRYPTO_POINTER
  // Fetched once: a lookup by name for every file would cost more than
  // hashing a small one.
  EVP_MD* md5 = nullptr;
  EVP_MD* sha1 = nullptr;
  decltype(&::libdeflate_crc32) crc32 = nullptr;
};

// The libraries, loaded on the first call (by one thread however many ask);
// null when it cannot be loaded, with the reason in error.
const HashLibrary* load_hash_library(std::string& error);

}  // namespace quern
