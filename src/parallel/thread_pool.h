#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace quern {

// How many threads a load or a writer may use: QUERN_THREADS when it is set
// to a number from 1 to 64, otherwise the processors this process may run
// on, at most eight (past that the disk and memory bandwidth are the limit).
unsigned worker_threads();

// How many threads a parse that is bound by the processor, not by the
// memory or the disk, may use: QUERN_THREADS when it is set, otherwise
// every processor this process may run on (at most 64).
unsigned parse_threads();

// Runs work(0) ... work(count - 1), each on a thread of its own, work(0) on
// the calling thread and the others on threads kept from call to call;
// returns when all have ended. Work that gets no thread
// runs on the calling thread. The first exception, in the order of the
// parts, is thrown again once every part has ended.
void run_parts(unsigned count, const std::function<void(unsigned)>& work);

// Threads that go through a piece of work in steps, each step ending when
// every member has reached arrive_and_wait() (a barrier): for steps too
// short to start threads for each.
class Team {
 public:
  unsigned size() const { return m_size; }
  // Returns once every member has arrived. When a member has failed, the
  // others leave the work here (run_team catches what this throws).
  void arrive_and_wait();

 private:
  friend void run_team(unsigned most, const std::function<void(Team&, unsigned)>& work);
  struct Abandoned {};
  void start(unsigned size);
  void abandon();

  unsigned m_size = 0;
  std::atomic<unsigned> m_arrived{0};     // members at the current step's end
  std::atomic<uint32_t> m_generation{0};  // steps ended so far, and failures
  std::atomic<bool> m_failed{false};
};

// Runs work(team, 0) ... work(team, size - 1) at once, work(team, 0) on the
// calling thread and the others on the threads run_parts keeps, where
// size is most, or fewer (at least one) when no more threads are to be had;
// returns when all have ended. The first exception,
// in the order of the members, is thrown again once every member has ended.
void run_team(unsigned most, const std::function<void(Team&, unsigned)>& work);

}  // namespace quern
