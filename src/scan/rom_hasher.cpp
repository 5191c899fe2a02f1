/*
 * Feeds a ROM's bytes to CRC-32, MD5 and SHA1 side by side and gives the results as text. The
 * order is start, then updates, then finish; start resets all three hashes, so one hasher serves
 * many ROMs. A libcrypto failure on the way is remembered in m_ok and comes out as false from
 * finish.
 */
#include "scan/rom_hasher.h"

#include <algorithm>

namespace quern {

namespace {

// A piece small enough to stay in the processor's cache while each of the
// three hashes goes over it.
constexpr size_t k_piece = size_t{64} << 10;

std::string hex(const unsigned char* bytes, size_t size) {
  static constexpr char k_digits[] = "0123456789abcdef";
  std::string text(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    text[2 * i] = k_digits[bytes[i] >> 4];
    text[2 * i + 1] = k_digits[bytes[i] & 0xf];
  }
  return text;
}

}  // namespace

std::string crc_hex(uint32_t crc) {
  // The highest byte goes first and leading zeros stay: 0xbeef gives "0000beef".
  const unsigned char bytes[4] = {static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
                                  static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
  return hex(bytes, sizeof bytes);
}

RomHasher::RomHasher(const HashLibrary& library) : m_library(library) {
  // A context that could not be allocated is null, which start() reports.
  m_md5 = m_library.EVP_MD_CTX_new();
  m_sha1 = m_library.EVP_MD_CTX_new();
}

RomHasher::~RomHasher() {
  m_library.EVP_MD_CTX_free(m_md5);
  m_library.EVP_MD_CTX_free(m_sha1);
}

bool RomHasher::start() {
  m_crc = 0;
  m_size = 0;
  m_ok = m_md5 != nullptr && m_sha1 != nullptr && m_library.EVP_DigestInit_ex2(m_md5, m_library.md5, nullptr) == 1 &&
         m_library.EVP_DigestInit_ex2(m_sha1, m_library.sha1, nullptr) == 1;
  return m_ok;
}

void RomHasher::update(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  m_size += size;
  while (size > 0) {
    // A full 1 MiB buffer is hashed as 16 pieces of 64 KiB.
    const size_t n = std::min(size, k_piece);
    m_crc = m_library.crc32(m_crc, bytes, n);
    if (m_ok) {
      // After a failure the digests are left alone, while the CRC and the size go on.
      m_ok = m_library.EVP_DigestUpdate(m_md5, bytes, n) == 1 && m_library.EVP_DigestUpdate(m_sha1, bytes, n) == 1;
    }
    bytes += n;
    size -= n;
  }
}

bool RomHasher::finish(RomHashes& hashes) {
  unsigned char md5[EVP_MAX_MD_SIZE];
  unsigned char sha1[EVP_MAX_MD_SIZE];
  unsigned int md5_size = 0;
  unsigned int sha1_size = 0;
  // Finalising uses up both contexts, so start() must come before more data. On failure the
  // caller's hashes are left untouched.
  if (!m_ok || m_library.EVP_DigestFinal_ex(m_md5, md5, &md5_size) != 1 ||
      m_library.EVP_DigestFinal_ex(m_sha1, sha1, &sha1_size) != 1) {
    m_ok = false;
    return false;
  }
  hashes.crc = crc_hex(m_crc);
  hashes.md5 = hex(md5, md5_size);
  hashes.sha1 = hex(sha1, sha1_size);
  return true;
}

}  // namespace quern
