#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "dat/compact_text.h"
#include "dat/joined_text.h"

namespace quern {

// An immutable text whose copies share one stored value: a description that
// thousands of clones take from their parent, or that games inherit from
// the game before them, is kept once however often it is copied. It is a
// std::string_view of its own bytes, so it reads, compares and prints as
// one. The count of holders is not atomic: the copies and releases of one
// stored value must never run on two threads at once. Threads that copy a
// datfile's texts at the same time split the copies by stored value, each
// value falling to one thread (as parent resolution does).
class SharedText : public std::string_view {
 public:
  // An empty text still points at bytes, as a std::string does, so that
  // copying its zero bytes is defined.
  SharedText() noexcept : std::string_view("", 0) {}
  SharedText(std::string_view text) : SharedText() { take(text); }
  SharedText(const char* text) : SharedText(std::string_view(text)) {}
  SharedText(const std::string& text) : SharedText(std::string_view(text)) {}

  SharedText(const SharedText& other) noexcept : std::string_view(other), m_block(other.m_block) {
    if (m_block != nullptr) ++m_block->holders;
  }
  SharedText(SharedText&& other) noexcept : std::string_view(other), m_block(other.m_block) {
    other.forget();
  }
  SharedText& operator=(const SharedText& other) noexcept {
    SharedText copy(other);
    swap(copy);
    return *this;
  }
  SharedText& operator=(SharedText&& other) noexcept {
    SharedText moved(std::move(other));
    swap(moved);
    return *this;
  }
  SharedText& operator=(std::string_view text) { return assign(text); }
  SharedText& operator=(const char* text) { return assign(std::string_view(text)); }
  SharedText& operator=(const std::string& text) { return assign(std::string_view(text)); }
  ~SharedText() { release(); }

  // The text may lie inside this one's own value.
  SharedText& assign(std::string_view text) {
    SharedText fresh(text);
    swap(fresh);
    return *this;
  }

  void clear() noexcept {
    release();
    forget();
  }

  std::string_view view() const noexcept { return *this; }
  operator std::string() const { return std::string(view()); }

  // Holders of this value, 0 when empty; for tests that check sharing.
  size_t holders() const noexcept { return m_block != nullptr ? m_block->holders : 0; }

  friend std::string operator+(const std::string& a, const SharedText& b) { return joined_text(a, b.view()); }
  friend std::string operator+(const SharedText& a, const std::string& b) { return joined_text(a.view(), b); }

 private:
  struct Block {
    size_t holders;
  };

  // Out of line: the compiler cannot follow the count of holders, and it
  // takes a copy that outlives a release for a use after the delete.
  void take(std::string_view text);
  void release() noexcept;

  void forget() noexcept {
    std::string_view::operator=(std::string_view("", 0));
    m_block = nullptr;
  }

  void swap(SharedText& other) noexcept {
    std::string_view here = view();
    std::string_view::operator=(other.view());
    static_cast<std::string_view&>(other) = here;
    Block* block = m_block;
    m_block = other.m_block;
    other.m_block = block;
  }

  Block* m_block = nullptr;
};

// A game's name: up to 15 bytes kept in place, so the names of an ordinary
// datfile take no allocation; a longer value is shared by its copies as
// SharedText shares it, so a name that thousands of entries inherit is kept
// once. Counting as SharedText does. Nothing in it points into itself, so
// its bytes may be copied to another place as they are.
class NameText {
 public:
  static constexpr size_t npos = std::string_view::npos;

  NameText() noexcept { std::memset(m_small, 0, sizeof m_small); }
  NameText(std::string_view text) : NameText() { take(text); }
  NameText(const char* text) : NameText(std::string_view(text)) {}
  NameText(const std::string& text) : NameText(std::string_view(text)) {}

  NameText(const NameText& other) noexcept : NameText() { copy_from(other); }
  NameText(NameText&& other) noexcept : NameText() { steal(other); }
  NameText& operator=(const NameText& other) noexcept {
    if (this != &other) {
      release();
      copy_from(other);
    }
    return *this;
  }
  NameText& operator=(NameText&& other) noexcept {
    if (this != &other) {
      release();
      steal(other);
    }
    return *this;
  }
  NameText& operator=(std::string_view text) { return assign(text); }
  NameText& operator=(const char* text) { return assign(std::string_view(text)); }
  NameText& operator=(const std::string& text) { return assign(std::string_view(text)); }
  ~NameText() { release(); }

  // The text may lie inside this one's own value.
  NameText& assign(std::string_view text) {
    if (text.size() <= k_in_place && !shared()) {
      put_in_place(text);  // memmove: text may be these very bytes
      return *this;
    }
    NameText fresh(text);
    release();
    steal(fresh);
    return *this;
  }

  void clear() noexcept {
    release();
    m_size = 0;
  }

  size_t size() const noexcept { return m_size; }
  size_t length() const noexcept { return m_size; }
  bool empty() const noexcept { return m_size == 0; }
  const char* data() const noexcept { return shared() ? reinterpret_cast<const char*>(m_block + 1) : m_small; }
  std::string_view view() const noexcept { return std::string_view(data(), m_size); }
  operator std::string_view() const noexcept { return view(); }
  char operator[](size_t at) const noexcept { return data()[at]; }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + m_size; }

  int compare(std::string_view other) const noexcept { return view().compare(other); }
  bool starts_with(std::string_view prefix) const noexcept { return view().starts_with(prefix); }
  bool ends_with(std::string_view suffix) const noexcept { return view().ends_with(suffix); }
  size_t find(std::string_view what, size_t from = 0) const noexcept { return view().find(what, from); }
  size_t find(char what, size_t from = 0) const noexcept { return view().find(what, from); }
  size_t rfind(char what, size_t from = npos) const noexcept { return view().rfind(what, from); }

  // Holders of a shared value; 0 for an empty or short one.
  size_t holders() const noexcept { return shared() ? m_block->holders : 0; }

  friend bool operator==(const NameText& a, const NameText& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const NameText& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const NameText& a, const std::string& b) noexcept { return a.view() == std::string_view(b); }
  friend bool operator==(const NameText& a, const char* b) noexcept { return a.view() == std::string_view(b); }
  friend bool operator==(const NameText& a, const CompactText& b) noexcept { return a.view() == b.view(); }
  friend auto operator<=>(const NameText& a, const NameText& b) noexcept { return a.view() <=> b.view(); }
  friend auto operator<=>(const NameText& a, std::string_view b) noexcept { return a.view() <=> b; }

  friend std::string operator+(const std::string& a, const NameText& b) { return joined_text(a, b.view()); }
  friend std::string operator+(const NameText& a, const std::string& b) { return joined_text(a.view(), b); }
  friend std::string operator+(const NameText& a, const char* b) { return joined_text(a.view(), b); }
  friend std::string operator+(const char* a, const NameText& b) { return joined_text(a, b.view()); }
  friend std::string operator+(const NameText& a, const NameText& b) { return joined_text(a.view(), b.view()); }
  friend std::string operator+(const NameText& a, const SharedText& b) { return joined_text(a.view(), b); }
  friend std::string operator+(const SharedText& a, const NameText& b) { return joined_text(a, b.view()); }

  // A part of the value as a std::string, as the std::string it replaced gave.
  std::string substr(size_t pos = 0, size_t count = npos) const { return std::string(view().substr(pos, count)); }

 private:
  static constexpr size_t k_in_place = 15;
  struct Block {
    size_t holders;
  };

  // Long values are always shared, short ones always in place.
  bool shared() const noexcept { return m_size > k_in_place; }

  void put_in_place(std::string_view text) noexcept {
    if (!text.empty()) std::memmove(m_small, text.data(), text.size());  // an empty view may hold no pointer
    m_size = text.size();
  }
  void copy_from(const NameText& other) noexcept {
    if (!other.shared()) {
      std::memcpy(m_small, other.m_small, sizeof m_small);
      m_size = other.m_size;
      return;
    }
    m_block = other.m_block;
    ++m_block->holders;
    m_size = other.m_size;
  }
  void steal(NameText& other) noexcept {
    copy_from_bytes(other);
    other.m_size = 0;
  }
  void copy_from_bytes(const NameText& other) noexcept {
    std::memcpy(m_small, other.m_small, sizeof m_small);
    m_size = other.m_size;
  }

  // Out of line, for the reason SharedText gives.
  void take(std::string_view text);
  void release() noexcept;

  size_t m_size = 0;
  union {
    Block* m_block;
    char m_small[k_in_place + 1];
  };
};

static_assert(sizeof(NameText) == sizeof(size_t) + 16);

}  // namespace quern
