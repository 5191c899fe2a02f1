/*
 * Headers built byte by byte check that chd_sha1 reads a SHA1 for versions 3, 4 and 5, each at its
 * own offset, and gives nothing when the magic, version or length does not fit, while is_chd_name
 * is checked on names alone.
 */
#include "scan/chd_header.h"

#include <gtest/gtest.h>

#include <string>

namespace quern {
namespace {

// A header of the given version and length, "MComprHD" first, with the
// bytes 0x00, 0x11 ... 0x13 (20 of them) at sha1_at when the length holds them.
std::string chd(uint32_t version, size_t length, size_t sha1_at) {
  std::string bytes(length, '\0');
  bytes.replace(0, 8, "MComprHD");
  // The version is stored with its high byte first in bytes 12 to 15, so version 5 becomes 0, 0,
  // 0, 5.
  for (size_t i = 0; i < 4; ++i) bytes[12 + i] = static_cast<char>(version >> (24 - 8 * i));
  // From i = 16 the product no longer fits a byte and loses its top: 0x110 becomes 0x10, which is
  // why k_sha1 ends in 10213243.
  for (size_t i = 0; i < 20 && sha1_at + i < length; ++i) bytes[sha1_at + i] = static_cast<char>(i * 0x11);
  return bytes;
}

const std::string k_sha1 = "00112233445566778899aabbccddeeff10213243";

TEST(ChdHeader, TakesTheSha1AtEachVersionsPlace) {
  struct Case {
    const char* label;
    std::string bytes;
    std::optional<std::string> sha1;
  };
  // The two lengths at the edge follow from offset plus 20 bytes: version 4 needs 48 + 20 = 68 and
  // gets exactly that, while version 5 needs 84 + 20 = 104 and gets 103.
  const Case cases[] = {
      {"version 3 at 80", chd(3, 120, 80), k_sha1},
      {"version 4 at 48", chd(4, 108, 48), k_sha1},
      {"version 5 at 84", chd(5, 124, 84), k_sha1},
      {"version 5 with more bytes after", chd(5, 124, 84) + std::string(1000, 'x'), k_sha1},
      {"version 2 is not read", chd(2, 124, 80), std::nullopt},
      {"version 6 is not read", chd(6, 124, 84), std::nullopt},
      {"version 5 cut before its SHA1 ends", chd(5, 103, 84), std::nullopt},
      {"version 4 just long enough", chd(4, 68, 48), k_sha1},
      {"only the magic", std::string("MComprHD"), std::nullopt},
      {"another magic", "MComprHX" + chd(5, 124, 84).substr(8), std::nullopt},
      {"empty", std::string(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(chd_sha1(c.bytes), c.sha1);
  }
}

TEST(ChdHeader, NamesEndingInChdInAnyCase) {
  EXPECT_TRUE(is_chd_name("disk.chd"));
  EXPECT_TRUE(is_chd_name("dir/Disk.CHD"));
  EXPECT_TRUE(is_chd_name("a.cHd"));
  EXPECT_FALSE(is_chd_name("disk.chd.bin"));
  EXPECT_FALSE(is_chd_name("chd"));
  EXPECT_FALSE(is_chd_name(".chd"));
  EXPECT_FALSE(is_chd_name("diskchd"));
}

}  // namespace
}  // namespace quern
