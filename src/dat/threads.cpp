/*
 * Spreads work over threads in two ways: independent parts, and a team whose members meet at a
 * barrier. Both run number 0 on the calling thread, make do with fewer threads when the system
 * refuses more, and rethrow the lowest-numbered exception after joining. In a team, an exception
 * also abandons the barrier, so the others leave through Abandoned instead of waiting forever.
 */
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
    // The whole text must be a number in range: "8x", "0" and "65" all fall through to the
    // processor count.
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
  // The first part without a thread: if creation fails at 3 of 5, parts 3 and 4 run here after
  // part 0.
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

void Team::start(unsigned size) { m_size = size; }

void Team::sync() {
  const uint32_t generation = m_generation.load();
  // after reading the generation: a failure bumps it after setting the flag
  if (m_failed.load()) throw Abandoned{};
  if (m_arrived.fetch_add(1) + 1 == m_size) {
    // Reset before the generation moves: a released member may enter the next sync at once, and a
    // later reset would erase its arrival.
    m_arrived.store(0);
    m_generation.fetch_add(1);
    m_generation.notify_all();
  } else {
    while (m_generation.load() == generation) m_generation.wait(generation);
  }
  if (m_failed.load()) throw Abandoned{};
}

void Team::abandon() {
  // The flag goes first, so a waiter released by the new generation finds it set and throws.
  m_failed.store(true);
  m_generation.fetch_add(1);
  m_generation.notify_all();
}

void run_team(unsigned most, const std::function<void(Team&, unsigned)>& work) {
  if (most == 0) most = 1;
  Team team;
  std::vector<std::exception_ptr> failures(most);
  auto run = [&](unsigned member) {
    try {
      work(team, member);
    } catch (const Team::Abandoned&) {
      // another member failed; its failure is the one to report
    } catch (...) {
      failures[member] = std::current_exception();
      team.abandon();
    }
  };
  // the members wait for the team's size, known once every thread is started
  std::atomic<unsigned> size{0};
  std::vector<std::thread> threads;
  threads.reserve(most - 1);
  unsigned started = 1;
  try {
    for (; started < most; ++started) {
      threads.emplace_back([&, member = started] {
        size.wait(0);
        run(member);
      });
    }
  } catch (...) {
    // no more threads to be had: a smaller team
  }
  // Uses the number really started, not most, or sync would wait for members that do not exist;
  // set before size releases the threads.
  team.start(started);
  size.store(started);
  size.notify_all();
  run(0);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure != nullptr) std::rethrow_exception(failure);
  }
}

}  // namespace quern
