// A piece's first page is never moved: it keeps the bytes that go below
// the piece's first whole page in the new block, which the piece before
// may still be reading in the first step, so they are copied in the
// second. The pages after it are moved to the piece's first whole page
// and on, as many as fit before the next piece's first whole page, and
// their bytes slid up by less than a page onto their place; the bytes
// past them and the rest of the first page are copied.
#include "dat/page_moves.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace quern {

namespace {

size_t round_up(size_t bytes, size_t page) { return (bytes + page - 1) / page * page; }

// Moves pages whole pages from from to to, leaving from mapped and empty.
bool move_pages(char* from, char* to, size_t pages) {
#if defined(__linux__) && defined(MREMAP_DONTUNMAP)
  const size_t bytes = pages * page_bytes();
  void* moved = mremap(from, bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, to);
  return moved == to;
#else
  (void)from;
  (void)to;
  (void)pages;
  return false;
#endif
}

// Gives the pages wholly inside [from, from + bytes) back to the system.
void give_back(char* from, size_t bytes) {
  const size_t page = page_bytes();
  const auto start = reinterpret_cast<uintptr_t>(from);
  const uintptr_t first = (start + page - 1) / page * page;
  const uintptr_t last = (start + bytes) / page * page;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

// Copies bytes, giving back the old pages as it goes, so they are not held twice.
void copy_giving_back(char* from, char* to, size_t bytes) {
  constexpr size_t k_step = size_t{1} << 20;
  for (size_t done = 0; done < bytes; done += k_step) {
    const size_t step = std::min(k_step, bytes - done);
    std::memcpy(to + done, from + done, step);
    give_back(from + done, step);
  }
}

}  // namespace

size_t page_bytes() {
  static const size_t page = [] {
    const long bytes = sysconf(_SC_PAGESIZE);
    return bytes > 0 ? static_cast<size_t>(bytes) : size_t{4096};
  }();
  return page;
}

void* map_pages(size_t bytes) {
  void* block = mmap(nullptr, round_up(bytes, page_bytes()), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  return block;
}

void unmap_pages(void* block, size_t bytes) { munmap(block, round_up(bytes, page_bytes())); }

void* allocate_records(size_t bytes) {
  if (bytes >= k_least_mapped_bytes) return map_pages(bytes);
  return ::operator new(bytes);
}

void free_records(void* block, size_t bytes) noexcept {
  if (bytes >= k_least_mapped_bytes) {
    unmap_pages(block, bytes);
    return;
  }
  ::operator delete(block, bytes);
}

void PagePlacement::add(char* from, size_t bytes, size_t from_mapped) {
  Piece piece;
  piece.from = from;
  piece.bytes = bytes;
  piece.from_mapped = from_mapped;
  piece.to = m_pieces.empty() ? m_at : m_pieces.back().to + m_pieces.back().bytes;
  m_pieces.push_back(piece);
}

size_t PagePlacement::page_limit(size_t piece) const {
  if (piece + 1 == m_pieces.size()) return m_mapped;
  return round_up(m_pieces[piece + 1].to, page_bytes());
}

void PagePlacement::first_step(size_t index) {
  Piece& piece = m_pieces[index];
  const size_t page = page_bytes();
  char* const to = m_block + piece.to;
  const size_t first_whole = round_up(piece.to, page);  // from m_block
  const size_t below = std::min(first_whole - piece.to, piece.bytes);  // copied in the second step
  if (piece.bytes == below) return;
  size_t pages = 0;
  if (m_mapped != 0 && piece.from_mapped != 0 && piece.bytes > page &&
      reinterpret_cast<uintptr_t>(piece.from) % page == 0 && first_whole < m_mapped) {
    const size_t room = (page_limit(index) - first_whole) / page;
    pages = std::min(room, (piece.bytes - page + page - 1) / page);
  }
  if (pages != 0 && move_pages(piece.from + page, m_block + first_whole, pages)) {
    piece.pages_moved = true;
    const size_t moved = std::min(pages * page, piece.bytes - page);
    std::memmove(to + page, m_block + first_whole, moved);
    const size_t past = page + moved;
    if (past != piece.bytes) std::memcpy(to + past, piece.from + past, piece.bytes - past);
    std::memcpy(to + below, piece.from + below, page - below);
    return;
  }
  copy_giving_back(piece.from + below, to + below, piece.bytes - below);
}

void PagePlacement::second_step(size_t index) {
  Piece& piece = m_pieces[index];
  const size_t below = std::min(round_up(piece.to, page_bytes()) - piece.to, piece.bytes);
  if (below != 0) std::memcpy(m_block + piece.to, piece.from, below);
}

}  // namespace quern
