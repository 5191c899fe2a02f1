// Hints to the system about pages and to the processor about cache lines:
// none of them changes a byte, only how soon it is at hand.
#pragma once

#include <cstddef>

#include "memory/thresholds.h"

namespace quern {

// The system's page size.
size_t page_bytes();

// Offers the pages wholly inside [data, data + bytes) huge pages, before
// they are first touched; only a hint, where the system has none.
void advise_huge_pages(const void* data, size_t bytes);

// Gives the pages wholly inside [data, data + bytes) back to the system;
// they read as zeros afterwards.
void give_back_pages(const void* data, size_t bytes);

// Reserved record arrays are filled from the front while a file is read.
// Huge pages spare a page fault per 4 KiB of them, which on a virtual
// machine costs about as much as reading the file. Only a hint: where the
// system has no such pages nothing changes.
template <typename Records>
void advise_huge_pages(const Records& records) {
  const size_t bytes = records.capacity() * sizeof(records[0]);
  if (bytes >= k_least_huge_page_bytes) advise_huge_pages(records.data(), bytes);
}

// The last huge page of a reserved array is mostly room the file did not
// need; given back once the file is read, it no longer counts against the
// memory, and the records stay as they are.
template <typename Records>
void give_back_room(const Records& records) {
  const size_t used = records.size() * sizeof(records[0]);
  give_back_pages(reinterpret_cast<const char*>(records.data()) + used,
                  records.capacity() * sizeof(records[0]) - used);
}

}  // namespace quern

// Prefetches of a cache line for reading, or for writing. Written as
// macros in the loop itself: a function holding only prefetches counts as
// doing nothing, and the compiler drops its calls.
#if defined(__GNUC__)
#define QUERN_PREFETCH(address) __builtin_prefetch(address)
#define QUERN_PREFETCH_WRITE(address) __builtin_prefetch((address), 1)
#else
#define QUERN_PREFETCH(address) static_cast<void>(address)
#define QUERN_PREFETCH_WRITE(address) static_cast<void>(address)
#endif
