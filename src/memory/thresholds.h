// Every size at which a page or allocator trick starts, in one table, and
// the switch that turns all of them off.
#pragma once

#include <cstddef>

namespace quern {

// A build with QUERN_PLAIN_MEMORY makes none of the page and allocator
// tricks of this folder: records come from operator new, are made when
// their vector grows and are copied rather than their pages moved, no page
// is offered huge pages or given back early, the allocator keeps its
// defaults and the records of a run are freed at its end. The tests run on
// that build too, which shows the tricks change no byte.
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

// Reserved record arrays of at least this many bytes are offered huge pages.
inline constexpr size_t k_least_huge_page_bytes = size_t{4} << 20;

// The allocator's pad by which a heap grows, and the size from which its
// blocks are mapped on their own (see tune_allocator).
inline constexpr int k_heap_pad_bytes = 8 << 20;
inline constexpr int k_least_own_mapping_bytes = 4 << 20;

// Under a limit of address space: one thread heap per this much of the
// limit, and thread stacks of this size.
inline constexpr size_t k_address_space_per_heap = size_t{512} << 20;
inline constexpr size_t k_limited_stack_bytes = size_t{512} << 10;

}  // namespace quern
