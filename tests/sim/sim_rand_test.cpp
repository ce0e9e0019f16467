// The platform generator: the runtime's sequence, settable state, one state per thread. On Windows
// the generator is the C runtime's own and these cases check it against the formula.
#include "host/host_extensions.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "sim/host/rand_state.h"

namespace {

std::vector<int> Draw(int count) {
  std::vector<int> results;
  for (int i = 0; i < count; ++i) results.push_back(Platform::Rand());
  return results;
}

TEST(sim_rand_test, fresh_state_gives_the_runtime_sequence) {
  sim::ResetRand();
  EXPECT_EQ(Draw(5), (std::vector<int>{41, 18467, 6334, 26500, 19169}));
}

TEST(sim_rand_test, next_result_follows_the_recurrence_from_any_state) {
  struct Case {
    std::uint32_t state;
    std::uint32_t next_state;
  };
  // state * 214013 + 2531011 modulo 2^32, worked out by hand.
  const Case cases[] = {
      {0u, 2531011u},
      {1u, 2745024u},
      {0xFFFFFFFFu, 2316998u},     // -214013 + 2531011
      {0x80000000u, 0x80269EC3u},  // 214013 is odd: the top bit flips
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sim::NextRandState(c.state), c.next_state) << c.state;
    // The generator really moved to next_state: the draws after it are those from next_state.
    sim::SetRandState(c.state);
    const std::vector<int> from_state = Draw(4);
    sim::SetRandState(c.next_state);
    const std::vector<int> from_next = Draw(3);
    EXPECT_EQ(from_state[0], static_cast<int>((c.next_state >> 16) & 0x7FFF)) << c.state;
    EXPECT_EQ(std::vector<int>(from_state.begin() + 1, from_state.end()), from_next) << c.state;
  }
}

TEST(sim_rand_test, platform_generator_matches_the_formula_for_a_thousand_draws) {
  std::vector<int> formula;
  std::uint32_t state = sim::kRandInitialState;
  for (int i = 0; i < 1000; ++i) {
    state = sim::NextRandState(state);
    formula.push_back(sim::RandResult(state));
  }
  sim::ResetRand();
  EXPECT_EQ(Draw(1000), formula);
}

TEST(sim_rand_test, results_stay_within_the_runtime_range) {
  sim::SetRandState(0xDEADBEEFu);
  for (const int result : Draw(100000)) {
    ASSERT_GE(result, 0);
    ASSERT_LE(result, Platform::kRandMax);
  }
}

TEST(sim_rand_test, each_thread_starts_fresh_and_keeps_its_own_state) {
  sim::SetRandState(12345u);
  const std::vector<int> expected = Draw(3);
  sim::SetRandState(12345u);
  std::vector<int> other;
  std::thread worker([&] { other = Draw(3); });
  worker.join();
  EXPECT_EQ(other, (std::vector<int>{41, 18467, 6334}));
  EXPECT_EQ(Draw(3), expected);  // the worker's draws left this thread's state alone
}

}  // namespace
