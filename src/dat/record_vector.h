#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "dat/page_moves.h"

namespace quern {

// Records whose bytes may be copied to another place, the old bytes then
// forgotten, instead of moving them: they hold nothing that points into
// themselves.
template <typename T>
inline constexpr bool k_relocatable = false;

struct RomRecord;
struct RomName;
struct RomNameSet;
struct SampleRecord;
struct RomDetails;
struct DiskRecord;
template <>
inline constexpr bool k_relocatable<RomDetails> = true;
template <>
inline constexpr bool k_relocatable<DiskRecord> = true;
template <>
inline constexpr bool k_relocatable<RomRecord> = true;
template <>
inline constexpr bool k_relocatable<RomName> = true;
template <>
inline constexpr bool k_relocatable<RomNameSet> = true;
template <>
inline constexpr bool k_relocatable<SampleRecord> = true;
// A game's short name points into the game: once its bytes are copied,
// NameText::rebase points it at its new place.
struct GameRecord;
template <>
inline constexpr bool k_relocatable<GameRecord> = true;

// The allocator of the record vectors: std::allocator, except that the
// records a grow_unmade adds are left unmade, for several threads to make
// in place at once (making a record first touches its fresh page, which
// costs far more than writing its bytes, and that cost is shared out); that
// records handed to another block by their bytes are forgotten, not
// destroyed; and that big blocks may be mapped pages of their own, which a
// PagePlacement can move.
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

  T* allocate(size_t count) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    return static_cast<T*>(allocate_records(count * sizeof(T)));
  }
  void deallocate(T* block, size_t count) noexcept { free_records(block, count * sizeof(T)); }

  // The plain-memory build makes them here; they own nothing yet, so
  // making them again in place loses nothing.
  template <typename U>
  void construct(U* at) {
    if (k_plain_memory || !leaving_unmade()) ::new (static_cast<void*>(at)) U();
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
  template <typename U>
    requires k_relocatable<U>
  void destroy(U* at) {
    if (!forgetting()) at->~U();
  }

  static bool& leaving_unmade() {
    thread_local bool leaving = false;
    return leaving;
  }
  static bool& forgetting() {
    thread_local bool forgetting = false;
    return forgetting;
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

// Frees records without destroying them: their bytes, and what the bytes
// own, now belong to other records.
template <typename T>
void forget(RecordVector<T>& records) {
  static_assert(k_relocatable<T>);
  struct Forgetting {
    Forgetting() { RecordStorage<T>::forgetting() = true; }
    ~Forgetting() { RecordStorage<T>::forgetting() = false; }
  } forgetting;
  RecordVector<T>().swap(records);
}

}  // namespace quern
