#include "memory/allocator_tuning.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>

#include "memory/thresholds.h"

namespace quern {

// The loads allocate hundreds of thousands of texts on several threads at
// once. A thread's heap grows a page at a time by default, and each growth
// takes the address-space lock that every other thread's page faults wait
// on; a pad lets it grow in a few big steps. Setting the pad also fixes the
// size from which blocks are mapped on their own, so that size is raised
// too, or the writer's buffers would be mapped and zeroed afresh each time.
//
// Each thread heap (arena) reserves 64 MiB of address space, each thread
// stack 8 MiB: under a limit of address space (ulimit -v), eight threads
// would need hundreds of MB more than one. There the arenas are bounded to
// one per 512 MiB of the limit and stacks to 512 KiB, so that a run that fits
// on one thread fits on eight; without a limit nothing changes, since
// threads sharing one heap wait for each other (three times slower).
void tune_allocator() {
// The plain-memory build keeps the allocator's defaults.
#if defined(__GLIBC__) && defined(M_TOP_PAD) && defined(M_MMAP_THRESHOLD) && !defined(QUERN_PLAIN_MEMORY)
  mallopt(M_TOP_PAD, k_heap_pad_bytes);
  mallopt(M_MMAP_THRESHOLD, k_least_own_mapping_bytes);
#endif
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
  constexpr auto k_address_space_per_arena = static_cast<rlim_t>(k_address_space_per_heap);
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    mallopt(M_ARENA_MAX, static_cast<int>(std::max<rlim_t>(1, std::min<rlim_t>(64, limit.rlim_cur / k_address_space_per_arena))));
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
      if (pthread_attr_setstacksize(&attributes, k_limited_stack_bytes) == 0) pthread_setattr_default_np(&attributes);
      pthread_attr_destroy(&attributes);
    }
  }
#endif
}

}  // namespace quern
