#include "parallel/thread_pool.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <mutex>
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

namespace {

// QUERN_THREADS when it is set to a number from 1 to 64, else 0.
unsigned threads_asked() {
  if (const char* text = std::getenv("QUERN_THREADS"); text != nullptr) {
    unsigned value = 0;
    const char* end = text + std::strlen(text);
    std::from_chars_result r = std::from_chars(text, end, value);
    if (r.ec == std::errc() && r.ptr == end && value >= 1 && value <= k_most_threads) {
      return value;
    }
  }
  return 0;
}

unsigned processors() {
  unsigned available = 0;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    available = static_cast<unsigned>(CPU_COUNT(&set));
  }
  if (available == 0) {
    available = std::thread::hardware_concurrency();
  }
  return std::clamp(available, 1u, k_most_threads);
}

}  // namespace

unsigned worker_threads() {
  if (const unsigned asked = threads_asked(); asked != 0) return asked;
  return std::min(processors(), k_most_default_threads);
}

unsigned parse_threads() {
  if (const unsigned asked = threads_asked(); asked != 0) return asked;
  return processors();
}

void Team::start(unsigned size) { m_size = size; }

void Team::arrive_and_wait() {
  const uint32_t generation = m_generation.load();
  // after reading the generation: a failure bumps it after setting the flag
  if (m_failed.load()) throw Abandoned{};
  if (m_arrived.fetch_add(1) + 1 == m_size) {
    m_arrived.store(0);
    m_generation.fetch_add(1);
    m_generation.notify_all();
  } else {
    while (m_generation.load() == generation) m_generation.wait(generation);
  }
  if (m_failed.load()) throw Abandoned{};
}

void Team::abandon() {
  m_failed.store(true);
  m_generation.fetch_add(1);
  m_generation.notify_all();
}

namespace {

// The thread pool of parts and teams: threads started when more are needed than are
// waiting, then kept waiting for the next work, since starting and ending
// threads costs more than a short step of it. They are left to the
// process's exit, waiting.
class ThreadPool {
 public:
  // Promises up to count waiting threads to a hand_out, starting
  // more when too few wait; returns how many were promised.
  unsigned promise(unsigned count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    while (m_waiting - m_promised < count) {
      try {
        std::thread([this] { serve(); }).detach();
      } catch (...) {
        break;  // no more threads to be had
      }
      ++m_waiting;
    }
    const unsigned promised = std::min(count, m_waiting - m_promised);
    m_promised += promised;
    return promised;
  }

  // Runs task(1) ... task(count) on promised threads; task must outlive them.
  void hand_out(unsigned count, const std::function<void(unsigned)>* task) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      for (unsigned member = 1; member <= count; ++member) m_jobs.push_back(Job{task, member});
    }
    m_wake.notify_all();
  }

 private:
  struct Job {
    const std::function<void(unsigned)>* task;
    unsigned member;
  };

  void serve() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return !m_jobs.empty(); });
      const Job job = m_jobs.back();
      m_jobs.pop_back();
      --m_promised;
      --m_waiting;
      lock.unlock();
      (*job.task)(job.member);
      lock.lock();
      ++m_waiting;
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::vector<Job> m_jobs;
  unsigned m_waiting = 0;   // threads waiting for a job, or about to
  unsigned m_promised = 0;  // of those, the ones promised to a team
};

ThreadPool& thread_pool() {
  static ThreadPool* threads = new ThreadPool;  // never ended: see ThreadPool
  return *threads;
}

// Runs run(1) ... run(helpers) on promised threads and run(0) here;
// returns once all have ended. The last helper to end tells this thread,
// holding the lock, so that nothing here is touched once it may have gone on.
void run_with_helpers(unsigned helpers, const std::function<void(unsigned)>& run) {
  std::mutex ending;
  std::condition_variable ended;
  unsigned running = helpers;
  const std::function<void(unsigned)> helper = [&](unsigned member) {
    run(member);
    std::lock_guard<std::mutex> lock(ending);
    if (--running == 0) ended.notify_one();
  };
  if (helpers > 0) thread_pool().hand_out(helpers, &helper);
  run(0);
  std::unique_lock<std::mutex> lock(ending);
  ended.wait(lock, [&] { return running == 0; });
}

}  // namespace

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
  const unsigned helpers = count > 1 ? thread_pool().promise(count - 1) : 0;
  run_with_helpers(helpers, [&](unsigned part) {
    run(part);
    // the parts no thread was had for
    if (part == 0) {
      for (unsigned rest = helpers + 1; rest < count; ++rest) run(rest);
    }
  });
  for (const std::exception_ptr& failure : failures) {
    if (failure != nullptr) std::rethrow_exception(failure);
  }
}

void run_team(unsigned most, const std::function<void(Team&, unsigned)>& work) {
  if (most == 0) most = 1;
  Team team;
  std::vector<std::exception_ptr> failures(most);
  const unsigned helpers = most > 1 ? thread_pool().promise(most - 1) : 0;
  team.start(helpers + 1);
  run_with_helpers(helpers, [&](unsigned member) {
    try {
      work(team, member);
    } catch (const Team::Abandoned&) {
      // another member failed; its failure is the one to report
    } catch (...) {
      failures[member] = std::current_exception();
      team.abandon();
    }
  });
  for (const std::exception_ptr& failure : failures) {
    if (failure != nullptr) std::rethrow_exception(failure);
  }
}

}  // namespace quern
