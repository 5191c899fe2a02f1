// The keyed hash of the name tables against published values.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "dat/keyed_hash.h"

namespace quern {
namespace {

// The key 00 01 02 ... 0f of the SipHash paper and its reference code.
constexpr HashKey k_reference_key{0x0706050403020100, 0x0f0e0d0c0b0a0908};

// The message of length n is the bytes 00 01 ... n-1.
std::string counting_bytes(size_t n) {
  std::string message;
  for (size_t i = 0; i < n; ++i) message.push_back(static_cast<char>(i));
  return message;
}

TEST(KeyedHash, SipHash24MatchesThePublishedVectors) {
  // The first vectors of the reference implementation (read as
  // little-endian numbers) and the worked example of the paper (15 bytes).
  const uint64_t expected[] = {
      0x726fdb47dd0e0e31, 0x74f839c593dc67fd, 0x0d6c8009d9a94f5a, 0x85676696d7fb7e2d,
      0xcf2794e0277187b7, 0x18765564cd99a68d, 0xcbc9466e58fee3ce, 0xab0200f58b01d137,
      0x93f5f5799a932462,
  };
  for (size_t n = 0; n < std::size(expected); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(siphash_2_4(k_reference_key, counting_bytes(n)), expected[n]);
  }
  EXPECT_EQ(siphash_2_4(k_reference_key, counting_bytes(15)), 0xa129ca6149be45e5u);
}

TEST(KeyedHash, SipHash13MatchesAnIndependentImplementation) {
  // CPython hashes bytes with SipHash-1-3; with PYTHONHASHSEED=0 its key is
  // zero, and hash(b"...") gives these values as signed numbers.
  struct Case {
    const char* text;
    int64_t python_hash;
  };
  const Case cases[] = {
      {"a", 4644417185603328019},
      {"abc", -4594863902769663758},
      {"pacman", -7529031612586311256},
      {"abcdefgh", 4574395652268504554},
      {"abcdefghijklmnopq", 7044894726457044172},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(static_cast<int64_t>(siphash_1_3(HashKey{}, c.text)), c.python_hash);
  }
}

TEST(KeyedHash, EveryKeyIsDrawnAfresh) {
  const HashKey a = random_hash_key();
  const HashKey b = random_hash_key();
  EXPECT_FALSE(a.k0 == b.k0 && a.k1 == b.k1);
  EXPECT_NE(siphash_1_3(a, "pacman"), siphash_1_3(b, "pacman"));
}

}  // namespace
}  // namespace quern
