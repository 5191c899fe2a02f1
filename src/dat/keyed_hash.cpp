/*
 * Computes SipHash of a byte string under a 128-bit key, and draws such keys. Both public hashes
 * run one template that differs only in its round counts: the key sets up four words, the data is
 * mixed in eight bytes at a time, and the four words are xored into the result. Key drawing uses
 * the 2-4 hash itself when the kernel gives too few random bytes.
 */
#include "dat/keyed_hash.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

namespace quern {

namespace {

uint64_t load_little_endian(const char* bytes, size_t count) {
  uint64_t value = 0;
  for (size_t i = count; i-- > 0;) {
    // The cast keeps a byte of 0x80 or more from sign-extending over the higher bits. Bytes 01 02
    // give 0x0201; a count of 0 gives 0.
    value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  }
  return value;
}

uint64_t load_word(const char* bytes) {
  uint64_t value;
  // memcpy because the data may start at any alignment.
  std::memcpy(&value, bytes, sizeof value);
  if constexpr (std::endian::native == std::endian::big) {
    return load_little_endian(bytes, 8);
  }
  return value;
}

struct SipState {
  uint64_t v0;
  uint64_t v1;
  uint64_t v2;
  uint64_t v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
};

template <int compression_rounds, int final_rounds>
uint64_t siphash(const HashKey& key, std::string_view data) {
  SipState s{key.k0 ^ 0x736f6d6570736575, key.k1 ^ 0x646f72616e646f6d, key.k0 ^ 0x6c7967656e657261,
             key.k1 ^ 0x7465646279746573};
  auto compress = [&s](uint64_t word) {
    s.v3 ^= word;
    for (int i = 0; i < compression_rounds; ++i) s.round();
    s.v0 ^= word;
  };
  const char* p = data.data();
  const size_t whole = data.size() / 8;
  for (size_t i = 0; i < whole; ++i, p += 8) {
    compress(load_word(p));
  }
  // The last word holds the length modulo 256 in its top byte and the 0 to 7 leftover bytes below,
  // so they never overlap. Eleven bytes make one whole word, then three bytes with 11 on top.
  compress((static_cast<uint64_t>(data.size()) << 56) | load_little_endian(p, data.size() % 8));
  s.v2 ^= 0xff;
  for (int i = 0; i < final_rounds; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace

uint64_t siphash_1_3(const HashKey& key, std::string_view data) { return siphash<1, 3>(key, data); }

uint64_t siphash_2_4(const HashKey& key, std::string_view data) { return siphash<2, 4>(key, data); }

HashKey random_hash_key() {
  uint64_t words[2] = {0, 0};
  auto* bytes = reinterpret_cast<char*>(words);
  size_t got = 0;
  while (got < sizeof words) {
    // Fails instead of waiting when the kernel has no randomness ready; a short read resumes at
    // got.
    ssize_t n = getrandom(bytes + got, sizeof words - got, GRND_NONBLOCK);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if (got < sizeof words) {
    // No random bytes yet (early boot) or no such call: the clocks, the
    // process and a stack address still differ from run to run.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    timespec since_boot{};
    clock_gettime(CLOCK_MONOTONIC, &since_boot);
    const uint64_t seeds[] = {static_cast<uint64_t>(now.tv_sec), static_cast<uint64_t>(now.tv_nsec),
                              static_cast<uint64_t>(since_boot.tv_nsec), static_cast<uint64_t>(getpid()),
                              static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&now))};
    const std::string_view seed(reinterpret_cast<const char*>(seeds), sizeof seeds);
    // Xor keeps whatever random bytes did arrive, and the two fixed keys draw different words from
    // one seed.
    words[0] ^= siphash_2_4(HashKey{1, 2}, seed);
    words[1] ^= siphash_2_4(HashKey{3, 4}, seed);
  }
  return HashKey{words[0], words[1]};
}

}  // namespace quern
