/*
 * Known inputs are fed to a RomHasher in pieces and the hex text of its CRC, MD5 and SHA1 is
 * compared with known values. hashes_in_pieces runs the order each input needs, start, then update
 * for each piece, then finish, and one hasher is used again for input after input.
 */
#include "scan/rom_hasher.h"

#include <gtest/gtest.h>

#include <string>

namespace quern {
namespace {

const HashLibrary& crypto() {
  std::string error;
  const HashLibrary* library = load_hash_library(error);
  EXPECT_NE(library, nullptr) << error;
  return *library;
}

// The last piece may be shorter: 1000000 bytes in pieces of 65536 give 15 full ones and one of
// 16960. Empty input makes no update call at all, so finish must then give the hashes of no bytes.
// A piece of 0 would loop for ever.
RomHashes hashes_in_pieces(RomHasher& hasher, const std::string& bytes, size_t piece) {
  EXPECT_TRUE(hasher.start());
  for (size_t at = 0; at < bytes.size(); at += piece) {
    hasher.update(bytes.data() + at, std::min(piece, bytes.size() - at));
  }
  RomHashes hashes;
  EXPECT_TRUE(hasher.finish(hashes));
  return hashes;
}

// The published test vectors of the three hashes.
TEST(RomHasher, GivesTheKnownHashesInLowerCase) {
  struct Case {
    const char* label;
    std::string bytes;
    const char* crc;
    const char* md5;
    const char* sha1;
  };
  const Case cases[] = {
      {"empty", "", "00000000", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "abc", "352441c2", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"fox", "The quick brown fox jumps over the lazy dog", "414fa339", "9e107d9d372bb6826bd81d3542a419d6",
       "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
  };
  RomHasher hasher(crypto());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RomHashes hashes = hashes_in_pieces(hasher, c.bytes, 1 << 20);
    EXPECT_EQ(hashes.crc, c.crc);
    EXPECT_EQ(hashes.md5, c.md5);
    EXPECT_EQ(hashes.sha1, c.sha1);
    // The hasher has served the earlier cases as well, so this also shows that start sets the byte
    // count back.
    EXPECT_EQ(hasher.size(), c.bytes.size());
  }
}

// A million "a": the published MD5 and SHA1, whatever pieces the bytes come in.
TEST(RomHasher, PiecesOfAnySizeGiveTheSameHashes) {
  const std::string bytes(1000000, 'a');
  RomHasher hasher(crypto());
  // MD5 and SHA1 work on blocks of 64 bytes. Sizes such as 7, 4093 and 65537 end inside a block,
  // so unfinished blocks must be carried from one update to the next.
  for (size_t piece : {size_t{1000000}, size_t{65536}, size_t{65537}, size_t{4093}, size_t{7}}) {
    SCOPED_TRACE(piece);
    RomHashes hashes = hashes_in_pieces(hasher, bytes, piece);
    EXPECT_EQ(hashes.md5, "7707d6ae4e027c70eea2a935c2296f21");
    EXPECT_EQ(hashes.sha1, "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(hashes.crc, "dc25bfbc");
  }
}

TEST(RomHasher, CrcHexHasEightDigits) {
  EXPECT_EQ(crc_hex(0), "00000000");
  EXPECT_EQ(crc_hex(0xabc), "00000abc");
  EXPECT_EQ(crc_hex(0xdeadbeef), "deadbeef");
}

}  // namespace
}  // namespace quern
