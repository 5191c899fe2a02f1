#include "parallel/thread_pool.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <vector>

namespace quern {
namespace {

// Each step sees every write of the step before, on every team size.
TEST(Team, StepsSeeTheWritesOfTheStepBefore) {
  for (unsigned most : {1u, 2u, 3u, 8u}) {
    std::vector<unsigned> written(most, 0);
    std::vector<unsigned> sums(most, 0);
    unsigned size = 0;
    run_team(most, [&](Team& team, unsigned member) {
      if (member == 0) size = team.size();
      for (unsigned step = 1; step <= 50; ++step) {
        written[member] = step * (member + 1);
        team.arrive_and_wait();
        unsigned sum = 0;
        for (unsigned value : written) sum += value;
        sums[member] = sum;
        team.arrive_and_wait();
      }
    });
    SCOPED_TRACE(most);
    ASSERT_EQ(size, most);
    const unsigned members = most * (most + 1) / 2;
    for (unsigned sum : sums) EXPECT_EQ(sum, 50 * members);
  }
}

// A member that fails releases the others from their waits, and its
// failure is the one thrown, whichever member it is; of members failing at
// once, one's failure is thrown.
TEST(Team, FailureEndsTheWorkAndIsThrownAgain) {
  const std::vector<std::vector<unsigned>> cases = {{0}, {2}, {3}, {1, 2}};
  for (const std::vector<unsigned>& failing : cases) {
    SCOPED_TRACE(failing.size() == 1 ? failing[0] : 12);
    std::vector<int> passed(4, 0);
    try {
      run_team(4, [&](Team& team, unsigned member) {
        team.arrive_and_wait();
        for (unsigned f : failing) {
          if (member == f) throw std::runtime_error("member " + std::to_string(member));
        }
        team.arrive_and_wait();
        passed[member] = 1;
        team.arrive_and_wait();
      });
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
      bool known = false;
      for (unsigned f : failing) known = known || std::string(e.what()) == "member " + std::to_string(f);
      EXPECT_TRUE(known) << e.what();
    }
    EXPECT_EQ(std::accumulate(passed.begin(), passed.end(), 0), 0);
  }
}

}  // namespace
}  // namespace quern
