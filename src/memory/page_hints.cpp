/*
 * Turns byte ranges into madvise calls on whole pages. Both calls round inward, leaving pages
 * shared with neighbouring data alone, and do nothing in a plain-memory build or off Linux.
 */
#include "memory/page_hints.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace quern {

size_t page_bytes() {
  static const size_t page = [] {
    const long bytes = sysconf(_SC_PAGESIZE);
    return bytes > 0 ? static_cast<size_t>(bytes) : size_t{4096};
  }();
  return page;
}

void advise_huge_pages(const void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (k_plain_memory) return;
  const uintptr_t page = page_bytes();
  const auto start = reinterpret_cast<uintptr_t>(data);
  // With 4096-byte pages, start 5000 and 10000 bytes give first 8192 and last 12288: one page.
  const uintptr_t first = (start + page - 1) & ~(page - 1);
  const uintptr_t last = (start + bytes) & ~(page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void give_back_pages(const void* data, size_t bytes) {
#if defined(__linux__)
  if (k_plain_memory) return;
  const uintptr_t page = page_bytes();
  const auto start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (start + page - 1) & ~(page - 1);
  const uintptr_t last = (start + bytes) & ~(page - 1);
  // This drops contents, so rounding first down would wipe live records before the range.
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace quern
