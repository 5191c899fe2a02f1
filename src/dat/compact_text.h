#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "dat/joined_text.h"

namespace quern {

// A text field in 16 bytes: up to 15 bytes are kept in place, a longer value
// in one block of its own that starts with its length. Half the size of a
// std::string, so a datfile's half a million ROM records take half the
// memory, and the kernel hands out half as many fresh pages while it loads.
// Values of any length and any bytes (NULs included) are kept whole.
class CompactText {
 public:
  CompactText() noexcept { clear_bytes(); }
  CompactText(std::string_view text) { set(text); }
  CompactText(const char* text) : CompactText(std::string_view(text)) {}
  CompactText(const std::string& text) : CompactText(std::string_view(text)) {}

  CompactText(const CompactText& other) { set(other.view()); }
  CompactText(CompactText&& other) noexcept {
    std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
    other.clear_bytes();
  }
  CompactText& operator=(const CompactText& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  CompactText& operator=(CompactText&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
      other.clear_bytes();
    }
    return *this;
  }
  CompactText& operator=(std::string_view text) { return assign(text); }
  CompactText& operator=(const char* text) { return assign(std::string_view(text)); }
  CompactText& operator=(const std::string& text) { return assign(std::string_view(text)); }
  ~CompactText() { release(); }

  // The text may lie inside this one's own value.
  CompactText& assign(std::string_view text) {
    if (!on_heap()) {
      if (text.size() <= k_in_place) {
        put_in_place(text);
        return *this;
      }
      set(text);
      return *this;
    }
    char* old = block();
    set(text);
    ::operator delete(old);
    return *this;
  }

  void clear() {
    release();
    clear_bytes();
  }

  bool empty() const { return m_bytes[k_tag] == 0; }
  size_t size() const {
    if (!on_heap()) return static_cast<unsigned char>(m_bytes[k_tag]);
    size_t length;
    std::memcpy(&length, block(), sizeof length);
    return length;
  }
  const char* data() const { return on_heap() ? block() + sizeof(size_t) : m_bytes; }
  std::string_view view() const { return std::string_view(data(), size()); }
  operator std::string_view() const { return view(); }

  friend std::string operator+(const std::string& a, const CompactText& b) { return joined_text(a, b.view()); }
  friend std::string operator+(const CompactText& a, const std::string& b) { return joined_text(a.view(), b); }

  int compare(std::string_view other) const { return view().compare(other); }

  // The first eight bytes as a number, the first one highest and missing
  // ones zero: where two keys differ, they order the texts as compare does.
  uint64_t order_key() const {
    // a short value's unused bytes are zero, a long one has more than eight
    const unsigned char* at = reinterpret_cast<const unsigned char*>(data());
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i) key = (key << 8) | at[i];
    return key;
  }

  friend bool operator==(const CompactText& a, const CompactText& b) {
    // unused bytes in place are zero, so two short values compare whole
    if (!a.on_heap() && !b.on_heap()) return std::memcmp(a.m_bytes, b.m_bytes, sizeof a.m_bytes) == 0;
    return a.view() == b.view();
  }
  friend bool operator==(const CompactText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const CompactText& a, const std::string& b) { return a.view() == std::string_view(b); }
  friend bool operator==(const CompactText& a, const char* b) { return a.view() == std::string_view(b); }

 private:
  static constexpr size_t k_tag = 15;
  static constexpr size_t k_in_place = 15;
  static constexpr char k_heap_tag = static_cast<char>(0x80);

  bool on_heap() const { return m_bytes[k_tag] == k_heap_tag; }
  char* block() const {
    char* at;
    std::memcpy(&at, m_bytes, sizeof at);
    return at;
  }
  void clear_bytes() { std::memset(m_bytes, 0, sizeof m_bytes); }
  void release() {
    if (on_heap()) ::operator delete(block());
  }

  // A short value, its unused bytes zero. Copied by a few loads and
  // stores that may overlap rather than by a call per value; all loads
  // come before the first store, so text may lie in these bytes.
  void put_in_place(std::string_view text) {
    const size_t n = text.size();
    const char* from = text.data();
    uint64_t low = 0;
    if (n >= 8) {
      uint64_t tail;
      std::memcpy(&low, from, 8);
      std::memcpy(&tail, from + n - 8, 8);
      clear_bytes();
      std::memcpy(m_bytes, &low, 8);
      std::memcpy(m_bytes + n - 8, &tail, 8);
    } else {
      low = short_word(from, n);
      clear_bytes();
      std::memcpy(m_bytes, &low, 8);
    }
    m_bytes[k_tag] = static_cast<char>(n);
  }

  // The n < 8 bytes at from as the word that holds them in memory order,
  // the rest zero. Put together in registers: a word loaded from bytes
  // just stored one by one waits for the stores to reach the cache, and
  // the sizes and short names of every ROM took that wait.
  static uint64_t short_word(const char* from, size_t n) {
    auto byte = [from](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(from[i])); };
    if constexpr (std::endian::native == std::endian::little) {
      if (n >= 4) {
        uint32_t head;
        uint32_t tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        // the bytes the two share are the same, so or-ing them is exact
        return uint64_t{head} | (uint64_t{tail} << (8 * (n - 4)));
      }
      if (n == 0) return 0;
      return byte(0) | (byte(n / 2) << (8 * (n / 2))) | (byte(n - 1) << (8 * (n - 1)));
    }
    char bytes[8] = {};
    for (size_t i = 0; i < n; ++i) bytes[i] = from[i];
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    return word;
  }

  // Stores text over whatever the bytes hold, without freeing anything.
  void set(std::string_view text) {
    if (text.size() <= k_in_place) {
      put_in_place(text);
      return;
    }
    clear_bytes();
    const size_t length = text.size();
    if (length > PTRDIFF_MAX - sizeof length) throw std::bad_alloc();  // no such text fits in memory
    char* at = static_cast<char*>(::operator new(sizeof length + length));
    std::memcpy(at, &length, sizeof length);
    std::memcpy(at + sizeof length, text.data(), length);
    std::memcpy(m_bytes, &at, sizeof at);
    m_bytes[k_tag] = k_heap_tag;
  }

  char m_bytes[16];
};

static_assert(sizeof(CompactText) == 16);

}  // namespace quern
