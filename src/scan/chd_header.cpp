/*
 * Tells a CHD by its name and takes the disk's SHA1 out of bytes the caller has already read,
 * opening no file itself.
 */
#include "scan/chd_header.h"

#include <cstdint>

#include "dat/text.h"

namespace quern {

namespace {

constexpr std::string_view k_magic = "MComprHD";
constexpr size_t k_version_at = 12;
constexpr size_t k_sha1_bytes = 20;

uint32_t big_endian_32(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  // Without the cast, a byte of 0x80 or more would be sign-extended where char is signed and spoil
  // the higher bits of value.
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

size_t sha1_offset(uint32_t version) {
  switch (version) {
    case 3: return 80;
    case 4: return 48;
    case 5: return 84;
    default: return 0;
  }
}

}  // namespace

bool is_chd_name(std::string_view name) {
  // A bare ".chd" does not count, so a caller can cut off four characters and still have a name.
  return name.size() > 4 && lowered(name.substr(name.size() - 4)) == ".chd";
}

std::optional<std::string> chd_sha1(std::string_view first_bytes) {
  if (first_bytes.size() < k_version_at + 4 || !first_bytes.starts_with(k_magic)) {
    return std::nullopt;
  }
  const size_t at = sha1_offset(big_endian_32(first_bytes, k_version_at));
  // 0 stands for an unknown version; version 5 needs 84 + 20 = 104 bytes.
  if (at == 0 || first_bytes.size() < at + k_sha1_bytes) {
    return std::nullopt;
  }
  static constexpr char k_digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * k_sha1_bytes);
  for (size_t i = at; i < at + k_sha1_bytes; ++i) {
    const auto byte = static_cast<unsigned char>(first_bytes[i]);
    text.push_back(k_digits[byte >> 4]);
    text.push_back(k_digits[byte & 0xf]);
  }
  return text;
}

}  // namespace quern
