#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "dat/keyed_hash.h"
#include "dat/records.h"

namespace quern {

// Record indexes found by name, for the tables that input fills: open
// addressing over a keyed hash whose key each table draws at random, so no
// file can pick names that fall on the same slots. The names stay in the
// caller's records: find is given name_of, which returns an index's name.
class NameTable {
 public:
  NameTable() : m_key(random_hash_key()) { m_slots.assign(k_least_slots, Slot{}); }

  // Where a name stands, or where insert puts it when found is k_none.
  struct Place {
    size_t slot = 0;
    uint32_t tag = 0;
    RecordIndex found = k_none;
  };

  template <typename NameOf>
  Place find(std::string_view name, const NameOf& name_of) const {
    const uint32_t tag = static_cast<uint32_t>(siphash_1_3(m_key, name));
    const size_t mask = m_slots.size() - 1;
    for (size_t at = tag & mask;; at = (at + 1) & mask) {
      ++m_probes;
      const Slot& slot = m_slots[at];
      if (slot.index == k_none) return Place{at, tag, k_none};
      if (slot.tag == tag && name_of(slot.index) == name) return Place{at, tag, slot.index};
    }
  }

  // Stores index at place, which find gave for the same name and which no
  // insert has used since.
  void insert(const Place& place, RecordIndex index) {
    if (2 * (m_count + 1) > m_slots.size()) {
      grow();
      put(place.tag, index);
    } else {
      m_slots[place.slot] = Slot{place.tag, index};
    }
    ++m_count;
  }

  // Empties the table; a big one that held few names is made small again,
  // so clearing costs no more than filling did.
  void clear() {
    if (m_count == 0) return;
    if (m_slots.size() > k_least_slots && 8 * m_count < m_slots.size()) {
      std::vector<Slot>(k_least_slots, Slot{}).swap(m_slots);
    } else {
      m_slots.assign(m_slots.size(), Slot{});
    }
    m_count = 0;
  }

  // Room for names in all, so that filling the table never grows it.
  void reserve(size_t names) {
    size_t slots = m_slots.size();
    while (slots < 2 * names) slots *= 2;
    if (slots == m_slots.size()) return;
    std::vector<Slot> old(slots, Slot{});
    old.swap(m_slots);
    for (const Slot& slot : old) {
      if (slot.index != k_none) put(slot.tag, slot.index);
    }
  }

  size_t size() const { return m_count; }
  // Slots looked at by every find so far: how well the names spread.
  uint64_t probes() const { return m_probes; }

 private:
  struct Slot {
    uint32_t tag = 0;  // the low bits of the name's hash, which pick its first slot
    RecordIndex index = k_none;
  };
  static constexpr size_t k_least_slots = 16;

  void put(uint32_t tag, RecordIndex index) {
    const size_t mask = m_slots.size() - 1;
    size_t at = tag & mask;
    while (m_slots[at].index != k_none) at = (at + 1) & mask;
    m_slots[at] = Slot{tag, index};
  }

  void grow() { reserve(m_slots.size()); }

  HashKey m_key;
  std::vector<Slot> m_slots;  // a power of two of them, at most half full
  size_t m_count = 0;
  mutable uint64_t m_probes = 0;
};

}  // namespace quern
