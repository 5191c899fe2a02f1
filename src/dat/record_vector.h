#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace quern {

// The allocator of the record vectors: std::allocator, except that the
// records a grow_unmade adds are left unmade, for several threads to make
// in place at once. Making a record first touches its fresh page, which
// costs far more than writing its bytes, and that cost is shared out.
template <typename T>
struct RecordStorage : std::allocator<T> {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = RecordStorage<U>;
  };
  RecordStorage() noexcept = default;
  template <typename U>
  RecordStorage(const RecordStorage<U>&) noexcept {}

  template <typename U>
  void construct(U* at) {
    if (!leaving_unmade()) ::new (static_cast<void*>(at)) U();
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }

  static bool& leaving_unmade() {
    thread_local bool leaving = false;
    return leaving;
  }
};

template <typename T, typename U>
bool operator==(const RecordStorage<T>&, const RecordStorage<U>&) noexcept {
  return true;
}

template <typename T>
using RecordVector = std::vector<T, RecordStorage<T>>;

// Grows records to size, the new records unmade: the caller makes every one
// of them in place (placement new) before anything reads, copies or
// destroys the records, and nothing may throw in between.
template <typename T>
void grow_unmade(RecordVector<T>& records, size_t size) {
  struct Leaving {
    Leaving() { RecordStorage<T>::leaving_unmade() = true; }
    ~Leaving() { RecordStorage<T>::leaving_unmade() = false; }
  } leaving;
  records.resize(size);
}

}  // namespace quern
