#pragma once

#include <cstdint>
#include <string_view>

namespace quern {

// The key of a keyed hash: two 64-bit words, the first taken from the
// first eight key bytes read as a little-endian number.
struct HashKey {
  uint64_t k0 = 0;
  uint64_t k1 = 0;
};

// A fresh key from the system's random source, different in every run, so
// that no input can be built to make the names of a table fall together.
HashKey random_hash_key();

// SipHash with 1 compression and 3 finalisation rounds: what the tables use.
uint64_t siphash_1_3(const HashKey& key, std::string_view data);
// SipHash-2-4, the variant with published test vectors; same code, more rounds.
uint64_t siphash_2_4(const HashKey& key, std::string_view data);

}  // namespace quern
