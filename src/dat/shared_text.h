#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace quern {

// An immutable text whose copies share one stored value: a description that
// thousands of clones take from their parent, or that games inherit from
// the game before them, is kept once however often it is copied. It is a
// std::string_view of its own bytes, so it reads, compares and prints as
// one. The count of holders is not atomic: a run is one thread.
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

  friend std::string operator+(const std::string& a, const SharedText& b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a).append(b.view());
    return out;
  }
  friend std::string operator+(const SharedText& a, const std::string& b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a.view()).append(b);
    return out;
  }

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

}  // namespace quern
