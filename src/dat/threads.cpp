#include "dat/threads.h"

#include <sched.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace quern {

namespace {
constexpr unsigned k_most_default_threads = 8;
constexpr unsigned k_most_threads = 64;
}  // namespace

unsigned worker_threads() {
  if (const char* text = std::getenv("QUERN_THREADS"); text != nullptr) {
    unsigned value = 0;
    const char* end = text + std::strlen(text);
    std::from_chars_result r = std::from_chars(text, end, value);
    if (r.ec == std::errc() && r.ptr == end && value >= 1 && value <= k_most_threads) {
      return value;
    }
  }
  unsigned available = 0;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    available = static_cast<unsigned>(CPU_COUNT(&set));
  }
  if (available == 0) {
    available = std::thread::hardware_concurrency();
  }
  if (available == 0) {
    available = 1;
  }
  return available < k_most_default_threads ? available : k_most_default_threads;
}

}  // namespace quern
