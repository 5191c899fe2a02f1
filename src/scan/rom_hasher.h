#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "scan/hash_library.h"

namespace quern {

// The three hashes of a ROM's bytes, in lower-case hexadecimal.
struct RomHashes {
  std::string crc;
  std::string md5;
  std::string sha1;
};

// Hashes one ROM after another as its bytes arrive, all three in the same
// pass over each piece: a ROM is read once, in pieces of any size, so its
// size never decides the memory it takes.
class RomHasher {
 public:
  explicit RomHasher(const HashLibrary& library);
  ~RomHasher();
  RomHasher(const RomHasher&) = delete;
  RomHasher& operator=(const RomHasher&) = delete;

  // Starts a new ROM; false when libcrypto cannot (its memory ran out).
  bool start();
  void update(const void* data, size_t size);
  // The hashes of the bytes since start(); false when libcrypto failed.
  bool finish(RomHashes& hashes);
  uint64_t size() const { return m_size; }

 private:
  const HashLibrary& m_library;
  EVP_MD_CTX* m_md5 = nullptr;
  EVP_MD_CTX* m_sha1 = nullptr;
  uint32_t m_crc = 0;
  uint64_t m_size = 0;
  bool m_ok = false;
};

// A CRC-32 as eight lower-case hexadecimal digits.
std::string crc_hex(uint32_t crc);

}  // namespace quern
