// A piece's first page is never moved: it holds the bytes that go below
// the piece's first whole page in the new block, where the piece before
// may still be reading in the first step, so they are put aside and
// copied in the second. The pages after it are moved to the piece's first
// whole page and on, as many as fit before the next piece's first whole
// page, and their bytes slid up by less than a page onto their place; the
// bytes past them and the rest of the first page are copied.
#include "dat/page_moves.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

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
  if (k_plain_memory) return;
  const size_t page = page_bytes();
  const auto start = reinterpret_cast<uintptr_t>(from);
  const uintptr_t first = (start + page - 1) / page * page;
  const uintptr_t last = (start + bytes) / page * page;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

// The bytes slid at a time, little enough to stay at hand while their
// records are fixed, and copied at a time before their old pages are given
// back, so the records are not held twice.
constexpr size_t k_slide_bytes = size_t{64} << 10;
constexpr size_t k_copy_bytes = size_t{1} << 20;

thread_local bool t_mapping = false;

// The blocks of records that are mapped pages: which blocks are cannot be
// told from their sizes, as whether a block is mapped depends on the
// thread that allocated it.
std::unordered_set<const void*>& mapped_blocks() {
  static std::unordered_set<const void*> blocks;
  return blocks;
}

std::mutex& mapped_blocks_lock() {
  static std::mutex lock;
  return lock;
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

MappedRecords::MappedRecords() : m_was_mapping(t_mapping) { t_mapping = true; }
MappedRecords::~MappedRecords() { t_mapping = m_was_mapping; }

void* allocate_records(size_t bytes) {
  if (k_plain_memory || bytes < k_least_mapped_bytes || !t_mapping) return ::operator new(bytes);
  void* block = map_pages(bytes);
  try {
    const std::lock_guard<std::mutex> lock(mapped_blocks_lock());
    mapped_blocks().insert(block);
  } catch (...) {
    unmap_pages(block, bytes);
    throw;
  }
  return block;
}

void free_records(void* block, size_t bytes) noexcept {
  if (bytes >= k_least_mapped_bytes) {
    const std::lock_guard<std::mutex> lock(mapped_blocks_lock());
    if (mapped_blocks().erase(block) != 0) {
      unmap_pages(block, bytes);
      return;
    }
  }
  ::operator delete(block);
}

void advise_huge_pages(const void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (k_plain_memory) return;
  const uintptr_t page = page_bytes();
  const auto start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (start + page - 1) & ~(page - 1);
  const uintptr_t last = (start + bytes) & ~(page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

size_t mapped_bytes(const void* block, size_t bytes) {
  if (bytes < k_least_mapped_bytes) return 0;
  const std::lock_guard<std::mutex> lock(mapped_blocks_lock());
  return mapped_blocks().count(block) != 0 ? round_up(bytes, page_bytes()) : 0;
}

void PagePlacement::add(char* from, size_t count, size_t from_mapped, const void* context) {
  Piece piece;
  piece.from = from;
  piece.count = count;
  piece.from_mapped = from_mapped;
  piece.context = context;
  piece.to = m_pieces.empty() ? m_at : m_pieces.back().to + m_pieces.back().count * m_record_bytes;
  piece.below.resize(std::min(round_up(piece.to, page_bytes()) - piece.to, count * m_record_bytes));
  m_pieces.push_back(std::move(piece));
}

size_t PagePlacement::page_limit(size_t piece) const {
  if (piece + 1 == m_pieces.size()) return m_mapped;
  return round_up(m_pieces[piece + 1].to, page_bytes());
}

void PagePlacement::fix_records(const Piece& piece, char* at, size_t first, size_t end) const {
  if (end > first) m_fix(at + first * m_record_bytes, end - first, piece.context);
}

void PagePlacement::place_into(char* block, size_t mapped) {
  m_block = block;
  m_mapped = mapped;
  for (size_t index = 0; index < m_pieces.size(); ++index) move(m_pieces[index], index);
}

void PagePlacement::first_step(size_t index) {
  Piece& piece = m_pieces[index];
  if (piece.count == 0) return;
  if (piece.moved_pages != 0) {
    slide(piece);
  } else {
    copy(piece);
  }
}

// All but the piece's first page, as many pages as fit before the next
// piece's first whole page, go to the piece's own first whole page.
void PagePlacement::move(Piece& piece, size_t index) {
  const size_t page = page_bytes();
  const size_t bytes = piece.count * m_record_bytes;
  const size_t first_whole = round_up(piece.to, page);
  if (m_mapped == 0 || piece.from_mapped == 0 || bytes <= page || reinterpret_cast<uintptr_t>(piece.from) % page != 0 ||
      first_whole >= m_mapped) {
    return;
  }
  const size_t pages = std::min((page_limit(index) - first_whole) / page, (bytes - page + page - 1) / page);
  if (pages == 0 || !move_pages(piece.from + page, m_block + first_whole, pages)) return;
  piece.moved_pages = pages;
}

// Bytes of the piece below page lie in its old first page, those from page
// to past in the moved pages (byte page at moved), the rest in the old block.
void PagePlacement::slide(Piece& piece) {
  const size_t page = page_bytes();
  const size_t size = m_record_bytes;
  const size_t bytes = piece.count * size;
  char* const moved = m_block + round_up(piece.to, page);
  const size_t past = std::min(page + piece.moved_pages * page, bytes);
  // records [0, in_first) lie whole in the first page, [first_moved,
  // end_moved) in the moved pages, [first_past, count) past them
  const size_t in_first = page / size;
  const size_t first_moved = (page + size - 1) / size;
  const size_t end_moved = past / size;
  const size_t first_past = (past + size - 1) / size;
  fix_records(piece, piece.from, 0, in_first);
  fix_records(piece, piece.from, first_past, piece.count);
  if (in_first < first_moved) piece.across[0] = in_first;
  if (end_moved < first_past && end_moved < piece.count && end_moved != piece.across[0]) piece.across[1] = end_moved;

  // slid up by less than a page, the top first, each stretch of whole
  // records fixed while it is at hand
  char* const to = m_block + piece.to;
  const size_t per_stretch = std::max<size_t>(1, k_slide_bytes / size);
  size_t upper = past;
  size_t end = end_moved;
  while (upper > page) {
    const size_t first = end > first_moved + per_stretch ? end - per_stretch : first_moved;
    const size_t lower = first == first_moved ? page : first * size;
    if (end > first) fix_records(piece, moved + (first * size - page), 0, end - first);
    std::memmove(to + lower, moved + (lower - page), upper - lower);
    upper = lower;
    end = first;
  }
  if (past != bytes) std::memcpy(to + past, piece.from + past, bytes - past);
  const size_t below = piece.below.size();
  std::memcpy(to + below, piece.from + below, page - below);
  if (below != 0) std::memcpy(piece.below.data(), piece.from, below);
}

void PagePlacement::copy(Piece& piece) {
  const size_t size = m_record_bytes;
  const size_t per_step = std::max<size_t>(1, k_copy_bytes / size);
  char* const to = m_block + piece.to;
  const size_t below = piece.below.size();
  for (size_t first = 0; first < piece.count; first += per_step) {
    const size_t end = std::min(piece.count, first + per_step);
    fix_records(piece, piece.from, first, end);
    const size_t lower = first * size;
    const size_t upper = end * size;
    if (lower < below) std::memcpy(piece.below.data() + lower, piece.from + lower, std::min(upper, below) - lower);
    if (upper > below) {
      const size_t start = std::max(lower, below);
      std::memcpy(to + start, piece.from + start, upper - start);
    }
    give_back(piece.from + lower, upper - lower);
  }
}

void PagePlacement::second_step(size_t index) {
  const Piece& piece = m_pieces[index];
  char* const to = m_block + piece.to;
  if (!piece.below.empty()) std::memcpy(to, piece.below.data(), piece.below.size());
  for (size_t record : piece.across) {
    if (record != k_no_record) fix_records(piece, to, record, record + 1);
  }
}

}  // namespace quern
