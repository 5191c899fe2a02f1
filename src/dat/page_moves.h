#pragma once

#include <cstddef>
#include <vector>

namespace quern {

// A build with QUERN_PLAIN_MEMORY makes none of the page and allocator
// tricks below and in the readers: records come from operator new, are
// made when their vector grows and are copied rather than their pages
// moved, no page is offered huge pages or given back early, the allocator
// keeps its defaults and the records of a run are freed at its end. The
// tests run on that build too, which shows the tricks change no byte.
#if defined(QUERN_PLAIN_MEMORY)
inline constexpr bool k_plain_memory = true;
#else
inline constexpr bool k_plain_memory = false;
#endif

// Blocks of records of at least this many bytes, allocated by a thread
// while it holds a MappedRecords, are mapped on their own, starting at a
// page, so that their pages can be moved to another block instead of their
// bytes being copied. Elsewhere they come from operator new, which is
// faster for records that stay where they are.
inline constexpr size_t k_least_mapped_bytes = size_t{256} << 10;

class MappedRecords {
 public:
  MappedRecords();
  ~MappedRecords();
  MappedRecords(const MappedRecords&) = delete;
  MappedRecords& operator=(const MappedRecords&) = delete;

 private:
  bool m_was_mapping;
};

size_t page_bytes();

// A block of whole pages for bytes (bytes > 0), its start on a page; throws
// std::bad_alloc when there is no room.
void* map_pages(size_t bytes);
void unmap_pages(void* block, size_t bytes);

// A block for records (see k_least_mapped_bytes). Throws std::bad_alloc
// when there is no room.
void* allocate_records(size_t bytes);
void free_records(void* block, size_t bytes) noexcept;
// The bytes mapped for a block of records of bytes, 0 when it is not mapped.
size_t mapped_bytes(const void* block, size_t bytes);

// Offers the pages wholly inside [data, data + bytes) huge pages, before
// they are first touched; only a hint, where the system has none.
void advise_huge_pages(const void* data, size_t bytes);

// Puts pieces of records one after another into a mapped block, fixing
// each record once (its links shifted) on the way. The pages of a piece
// that lies in a mapped block of its own are moved there, and only the
// bytes near its first and last page are copied; the other pieces are
// copied, their old pages given back as they go. Every piece's first step
// may run at once; after its first step a piece's old block is no longer
// read, and is left empty or holding bytes that now belong to the new one:
// it must be freed without destroying its records. After all the first
// steps, the second steps (a few bytes each) finish the pieces.
class PagePlacement {
 public:
  // Fixes count whole records at at, for the piece of context.
  using FixRecords = void (*)(char* at, size_t count, const void* context);

  // The pieces go at byte at of the block and on; their records are
  // record_bytes long.
  PagePlacement(size_t at, size_t record_bytes, FixRecords fix) : m_at(at), m_record_bytes(record_bytes), m_fix(fix) {}

  // The next piece, count records: from is a mapped block of its own when
  // from_mapped is not 0 (its bytes), else any bytes. Throws
  // std::bad_alloc when there is no room.
  void add(char* from, size_t count, size_t from_mapped, const void* context);

  // The block, once it is known: its start (a page) and the bytes mapped
  // there, 0 for a block that is not mapped (every piece is then copied).
  // Every piece must fit in it, and every piece is added. The pages that
  // can be moved are moved here, one piece after another: each move stops
  // every other running thread of the program to flush its address cache,
  // so moves made on several threads at once took twenty times as long.
  // Called on one thread, while the threads of the first steps wait.
  void place_into(char* block, size_t mapped);

  void first_step(size_t piece);
  void second_step(size_t piece);

  // Whether the piece's pages were moved (for tests).
  bool pages_moved(size_t piece) const { return m_pieces[piece].moved_pages != 0; }

 private:
  struct Piece {
    char* from = nullptr;
    size_t count = 0;
    size_t from_mapped = 0;
    const void* context = nullptr;
    size_t to = 0;  // from m_block
    // the bytes that go below the first whole page of the piece's place,
    // which the piece before may be reading in the first step
    std::vector<char> below;
    // records of moved pages that lie across their ends, fixed in the second step
    size_t across[2] = {k_no_record, k_no_record};
    size_t moved_pages = 0;  // to the piece's first whole page and on
  };
  static constexpr size_t k_no_record = ~size_t{0};

  // Where pieces after the piece may move pages to, from m_block.
  size_t page_limit(size_t piece) const;
  void fix_records(const Piece& piece, char* at, size_t first, size_t end) const;
  void move(Piece& piece, size_t index);
  void slide(Piece& piece);
  void copy(Piece& piece);

  char* m_block = nullptr;
  size_t m_mapped = 0;
  size_t m_at;
  size_t m_record_bytes;
  FixRecords m_fix;
  std::vector<Piece> m_pieces;
};

}  // namespace quern
