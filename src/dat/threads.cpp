#include "dat/threads.h"

#include <sched.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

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

void run_parts(unsigned count, const std::function<void(unsigned)>& work) {
  if (count == 0) {
    return;
  }
  std::vector<std::exception_ptr> failures(count);
  auto run = [&](unsigned part) {
    try {
      work(part);
    } catch (...) {
      failures[part] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(count);
  unsigned started = 1;
  try {
    for (; started < count; ++started) threads.emplace_back(run, started);
  } catch (const std::system_error&) {
    // no more threads to be had: the rest run here
  }
  run(0);
  for (unsigned part = started; part < count; ++part) run(part);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure != nullptr) std::rethrow_exception(failure);
  }
}

}  // namespace quern
