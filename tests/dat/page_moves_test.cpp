// Pieces placed one after another into a mapped block land byte for byte
// where copies would, whatever their sizes and the offsets of their places
// against the pages, in whatever order the pieces take their first steps,
// and the bytes before the first piece are left alone.
#include "dat/page_moves.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quern {
namespace {

// A source of bytes: mapped pages of its own, or plain memory.
struct Source {
  char* bytes = nullptr;
  size_t size = 0;
  size_t mapped = 0;
  std::vector<char> plain;

  Source(size_t bytes_wanted, bool map, unsigned seed) : size(bytes_wanted) {
    if (map) {
      mapped = (bytes_wanted / page_bytes() + 1) * page_bytes();
      bytes = static_cast<char*>(map_pages(mapped));
    } else {
      plain.resize(bytes_wanted + 1);
      bytes = plain.data() + 1;  // off any page start
    }
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7919 + i / 4093) % 251 + 1);
  }
  Source(const Source&) = delete;
  ~Source() {
    if (mapped != 0) unmap_pages(bytes, mapped);
  }
};

// Whether this system moves pages (mremap keeping the old range), as the
// placement tries to.
bool pages_can_move() {
#if defined(__linux__) && defined(MREMAP_DONTUNMAP)
  const size_t page = page_bytes();
  char* from = static_cast<char*>(map_pages(page));
  char* to = static_cast<char*>(map_pages(page));
  const bool moved = mremap(from, page, page, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, to) == to;
  unmap_pages(from, page);
  unmap_pages(to, page);
  return moved;
#else
  return false;
#endif
}

enum class Order { forward, backward, at_once };

struct Case {
  const char* label;
  size_t record;              // bytes of a record
  size_t at;                  // bytes before the first piece
  std::vector<size_t> sizes;  // in pages of 1/8: 8 is one page
  std::vector<size_t> extra;  // bytes added to each size, taken in turn
  bool map_sources;
  bool map_block;
  bool expect_moved;  // some piece's pages are moved
};

// Fixing a record adds the piece's number to its last four bytes.
void add_to_last_bytes(char* at, size_t count, size_t record, int32_t by) {
  for (size_t i = 0; i < count; ++i) {
    char* field = at + i * record + record - sizeof by;
    int32_t value;
    std::memcpy(&value, field, sizeof value);
    value += by;
    std::memcpy(field, &value, sizeof value);
  }
}

struct Fixing {
  size_t record;
  int32_t by;
};

void fix_test_records(char* at, size_t count, const void* context) {
  const Fixing& fixing = *static_cast<const Fixing*>(context);
  add_to_last_bytes(at, count, fixing.record, fixing.by);
}

std::string placed(const Case& c, Order order, bool& any_moved) {
  const size_t page = page_bytes();
  std::vector<std::unique_ptr<Source>> sources;
  std::vector<Fixing> fixings;
  size_t total = c.at;
  for (size_t k = 0; k < c.sizes.size(); ++k) {
    const size_t count = (c.sizes[k] * page / 8 + c.extra[k % c.extra.size()]) / c.record;
    sources.push_back(std::make_unique<Source>(count * c.record, c.map_sources, static_cast<unsigned>(k + 1)));
    fixings.push_back({c.record, static_cast<int32_t>(1000 * (k + 1))});
    total += count * c.record;
  }
  // no more pages than the pieces need, as for records at their capacity
  Source block((total + page - 1) / page * page - 1, c.map_block, 0);
  PagePlacement placement(c.at, c.record, fix_test_records);
  std::string expected(block.bytes, c.at);
  for (size_t k = 0; k < sources.size(); ++k) {
    const Source& source = *sources[k];
    placement.add(source.bytes, source.size / c.record, source.mapped, &fixings[k]);
    std::string fixed(source.bytes, source.size);
    add_to_last_bytes(fixed.data(), source.size / c.record, c.record, fixings[k].by);
    expected += fixed;
  }
  placement.place_into(block.bytes, block.mapped);
  const size_t count = sources.size();
  // each old block is freed at once: nothing may read it after the first step
  auto first_step = [&](size_t k) {
    placement.first_step(k);
    sources[k].reset();
  };
  if (order == Order::at_once) {
    std::vector<std::thread> threads;
    for (size_t k = 0; k < count; ++k) threads.emplace_back(first_step, k);
    for (std::thread& thread : threads) thread.join();
  } else {
    for (size_t i = 0; i < count; ++i) first_step(order == Order::forward ? i : count - 1 - i);
  }
  for (size_t k = 0; k < count; ++k) placement.second_step(k);
  any_moved = false;
  for (size_t k = 0; k < count; ++k) any_moved = any_moved || placement.pages_moved(k);
  const std::string got(block.bytes, total);
  if (got == expected) return "same";
  return "differs from byte " + std::to_string(std::mismatch(got.begin(), got.end(), expected.begin()).first - got.begin());
}

TEST(PagePlacement, PiecesLandWhereCopiesWould) {
  const size_t page = page_bytes();
  const Case cases[] = {
      {"pieces of many pages", 68, 100, {80, 77, 123, 64}, {0, 68, 4095, 1}, true, true, true},
      {"first piece on a page", 68, 0, {40, 40}, {0}, true, true, true},
      {"first piece just past a page", 12, page + 12, {40, 41, 39}, {3}, true, true, true},
      {"first piece just before a page", 32, 2 * page - 32, {40, 41, 39}, {5}, true, true, true},
      {"pieces a page and a record", 68, 68 * 3, {8, 8, 8, 8}, {68}, true, true, true},
      {"pieces of one page", 32, 64, {8, 8, 8}, {0}, true, true, false},
      {"small pieces between big ones", 20, 300, {64, 1, 0, 2, 64, 0, 70}, {0, 17, 0}, true, true, true},
      {"empty pieces", 68, 68, {0, 0, 0}, {0}, true, true, false},
      {"pieces on pages, the last one ending the block", 32, 0, {16, 24}, {0}, true, true, true},
      {"records longer than a page", page + 900, page + 900, {60, 90, 33}, {0}, true, true, true},
      {"sources that are not mapped", 68, 136, {80, 77, 123}, {0, 68}, false, true, false},
      {"a block that is not mapped", 68, 136, {80, 77, 123}, {0, 68}, true, false, false},
  };
  // elsewhere every piece is copied, which must give the same bytes
  const bool can_move = pages_can_move();
  if (!can_move) std::printf("pages cannot be moved here: only copies are tested\n");
  for (const Case& c : cases) {
    for (Order order : {Order::forward, Order::backward, Order::at_once}) {
      bool moved = false;
      EXPECT_EQ(placed(c, order, moved), "same") << c.label << ", order " << static_cast<int>(order);
      if (can_move) {
        EXPECT_EQ(moved, c.expect_moved) << c.label;
      }
    }
  }
}

// Only a thread that holds a MappedRecords maps big blocks, and each block
// is freed the way it was allocated, whichever thread frees it.
TEST(PagePlacement, BigRecordBlocksAreMappedWhileAskedFor) {
  if (k_plain_memory) GTEST_SKIP() << "the plain-memory build maps no records";
  const size_t page = page_bytes();
  const size_t big = k_least_mapped_bytes + 1;
  void* plain = allocate_records(big);
  void* small = nullptr;
  void* mapped = nullptr;
  void* elsewhere = nullptr;
  {
    const MappedRecords mapping;
    small = allocate_records(k_least_mapped_bytes - 1);
    mapped = allocate_records(big);
    std::thread([&] { elsewhere = allocate_records(big); }).join();
  }
  EXPECT_EQ(mapped_bytes(plain, big), 0u);
  EXPECT_EQ(mapped_bytes(elsewhere, big), 0u);
  EXPECT_EQ(mapped_bytes(small, k_least_mapped_bytes - 1), 0u);
  EXPECT_EQ(mapped_bytes(mapped, big), (big + page - 1) / page * page);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(mapped) % page, 0u);
  std::memset(mapped, 1, big);
  std::thread([&] { free_records(mapped, big); }).join();
  EXPECT_EQ(mapped_bytes(mapped, big), 0u);
  free_records(plain, big);
  free_records(elsewhere, big);
  free_records(small, k_least_mapped_bytes - 1);
}

}  // namespace
}  // namespace quern
