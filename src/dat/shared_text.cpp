/*
 * Allocates and frees the counted blocks behind both text classes; one allocation holds the count
 * and, right after it, the bytes, with no terminating NUL.
 */
#include "dat/shared_text.h"

namespace quern {

void SharedText::take(std::string_view text) {
  if (text.empty()) {
    return;
  }
  void* memory = ::operator new(sizeof(Block) + text.size());
  m_block = new (memory) Block{1};
  char* bytes = reinterpret_cast<char*>(m_block + 1);
  std::memcpy(bytes, text.data(), text.size());
  std::string_view::operator=(std::string_view(bytes, text.size()));
}

void SharedText::release() noexcept {
  if (m_block != nullptr && --m_block->holders == 0) {
    ::operator delete(m_block);
  }
}

void NameText::take(std::string_view text) {
  if (text.size() <= k_in_place) {
    put_in_place(text);
    return;
  }
  void* memory = ::operator new(sizeof(Block) + text.size());
  Block* block = new (memory) Block{1};
  char* bytes = reinterpret_cast<char*>(block + 1);
  std::memcpy(bytes, text.data(), text.size());
  m_block = block;
  // Set only after the allocation: if operator new throws, the size is still 0, so shared() is
  // false and the destructor frees nothing.
  m_size = text.size();
}

void NameText::release() noexcept {
  if (shared() && --m_block->holders == 0) {
    ::operator delete(m_block);
  }
}

}  // namespace quern
