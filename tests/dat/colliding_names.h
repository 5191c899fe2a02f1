// Names that an unkeyed std::hash puts together, for the tests of the
// tables that input fills. Both sets depend only on the standard library's
// hash of strings (MurmurHash2 in libstdc++), not on any table's key.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quern::testing {

// count names whose std::hash falls into the first `used` of `slots` slots
// of a power-of-two table, as the parent index used to pick them.
inline std::vector<std::string> names_in_few_slots(size_t count, size_t slots, size_t used) {
  std::vector<std::string> names;
  for (uint64_t i = 0; names.size() < count; ++i) {
    std::string name = std::to_string(i);
    if ((std::hash<std::string_view>{}(name) & (slots - 1)) < used) names.push_back(name);
  }
  return names;
}

// Bytes that every reader keeps as they are inside a name: no blanks,
// control bytes, quotes, brackets, dots, capitals or RomCenter separators.
inline bool plain_name_byte(unsigned char c) {
  return c > ' ' && c != 0x7f && !(c >= 'A' && c <= 'Z') && c != '"' && c != '(' && c != ')' && c != '.' &&
         c != 0xac;
}

// 2^doublings names of 16 * doublings bytes with one and the same 64-bit
// std::hash, whatever its seed. MurmurHash2 takes 8 bytes at a time as
// h = (h ^ mix(word)) * m with an odd m, so flipping the top bit of mix(word)
// flips only the top bit of h, and flipping it again in the next word undoes
// it: each pair of words can be written two ways. The twin of a word is the
// word plus a constant, so high bytes are allowed for it to be found.
inline std::vector<std::string> full_hash_collisions(int doublings) {
  constexpr uint64_t m = 0xc6a4a7935bd1e995;
  uint64_t inverse = m;
  for (int i = 0; i < 6; ++i) inverse *= 2 - m * inverse;
  auto shift_mix = [](uint64_t v) { return v ^ (v >> 47); };
  auto mix = [&](uint64_t word) { return shift_mix(word * m) * m; };
  auto unmix = [&](uint64_t value) { return shift_mix(value * inverse) * inverse; };
  auto bytes_of = [](uint64_t word) {
    std::string bytes;
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>(word >> (8 * i)));
    return bytes;
  };
  auto plain = [](const std::string& bytes) {
    for (char c : bytes) {
      if (!plain_name_byte(static_cast<unsigned char>(c))) return false;
    }
    return true;
  };

  std::mt19937_64 random(12);
  // a word and its twin, whose mix differs in the top bit only
  auto twin_words = [&](std::string& word, std::string& twin) {
    do {
      word.clear();
      while (word.size() < 8) {
        auto c = static_cast<char>(random() & 0xff);
        if (plain_name_byte(static_cast<unsigned char>(c))) word.push_back(c);
      }
      uint64_t value = 0;
      for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(word[i]);
      twin = bytes_of(unmix(mix(value) ^ (uint64_t{1} << 63)));
    } while (!plain(twin));
  };
  std::vector<std::string> ways[2];
  for (int d = 0; d < doublings; ++d) {
    std::string a, a_twin, b, b_twin;
    twin_words(a, a_twin);
    twin_words(b, b_twin);
    ways[0].push_back(a + b);
    ways[1].push_back(a_twin + b_twin);
  }
  std::vector<std::string> names;
  for (uint64_t choice = 0; choice < (uint64_t{1} << doublings); ++choice) {
    std::string name;
    for (int d = 0; d < doublings; ++d) name += ways[(choice >> d) & 1][static_cast<size_t>(d)];
    names.push_back(name);
  }
  return names;
}

}  // namespace quern::testing
