#pragma once

#include <cstddef>
#include <vector>

namespace quern {

// Blocks of records of at least this many bytes are mapped on their own,
// starting at a page, so that their pages can be moved to another block
// instead of their bytes being copied.
inline constexpr size_t k_least_mapped_bytes = size_t{256} << 10;

size_t page_bytes();

// A block of whole pages for bytes (bytes > 0), its start on a page; throws
// std::bad_alloc when there is no room.
void* map_pages(size_t bytes);
void unmap_pages(void* block, size_t bytes);

// A block for records: mapped pages from k_least_mapped_bytes on, else from
// operator new. Throws std::bad_alloc when there is no room.
void* allocate_records(size_t bytes);
void free_records(void* block, size_t bytes) noexcept;

// Puts pieces of bytes one after another into a mapped block. The pages of
// a piece that lies in a mapped block of its own are moved there, and only
// the bytes near its first and last page are copied; the other pieces are
// copied, their old pages given back as they go. A piece's old block is left
// empty or holding bytes that now belong to the new one: it must be freed
// without reading it. Every piece's first step may run at once, then
// (after all of them) every second step; each piece's bytes are in place
// after its second step.
class PagePlacement {
 public:
  // The pieces go at byte at of the block and on.
  explicit PagePlacement(size_t at) : m_at(at) {}

  // The next piece: from is a mapped block of its own when from_mapped is
  // not 0 (its bytes), else any bytes.
  void add(char* from, size_t bytes, size_t from_mapped);

  // The block, once it is known: its start (a page) and the bytes mapped
  // there, 0 for a block that is not mapped (every piece is then copied).
  // Every piece must fit in it.
  void place_into(char* block, size_t mapped) {
    m_block = block;
    m_mapped = mapped;
  }

  void first_step(size_t piece);
  void second_step(size_t piece);

  // Whether the piece's pages were moved (for tests).
  bool pages_moved(size_t piece) const { return m_pieces[piece].pages_moved; }

 private:
  struct Piece {
    char* from = nullptr;
    size_t bytes = 0;
    size_t from_mapped = 0;
    size_t to = 0;  // from m_block
    bool pages_moved = false;
  };
  // Where pieces after the piece may move pages to, from m_block.
  size_t page_limit(size_t piece) const;

  char* m_block = nullptr;
  size_t m_mapped = 0;
  size_t m_at;
  std::vector<Piece> m_pieces;
};

}  // namespace quern
