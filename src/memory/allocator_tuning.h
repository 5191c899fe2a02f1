#pragma once

namespace quern {

// Sets the allocator's heap growth and, under a limit of address space, its
// thread heaps and the thread stacks; called once, before any thread starts.
void tune_allocator();

}  // namespace quern
