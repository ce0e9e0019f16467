// The game's own roll: entry picking by weight, levels within bounds, odd entries, the creature.
#include "sim/game/roll_model.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <vector>

#include "host/host_extensions.h"
#include "sim/game/creature.h"
#include "sim/host/rand_state.h"

namespace {

using Entry = FDinoBaseLevelWeightEntry;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
// The loops below run from 0 up to and including this value, so each helper tries 32768 draws and
// its counts add up to 32768.
constexpr int kLastDraw = Platform::kRandMax;

// How often each entry is picked over all draws.
std::vector<int> PickCounts(const std::vector<Entry>& entries) {
  std::vector<int> counts(entries.size());
  // at() throws on an index past the last entry, so a bad pick fails the test instead of writing
  // outside the vector.
  for (int draw = 0; draw <= kLastDraw; ++draw) ++counts.at(sim::PickEntry(entries, draw));
  return counts;
}

// How often each level comes out of one entry over all draws.
std::map<int, int> LevelCounts(const Entry& entry) {
  std::map<int, int> counts;
  // A level outside the entry's bounds adds a key of its own to the map, so comparing whole maps
  // also catches stray levels.
  for (int draw = 0; draw <= kLastDraw; ++draw) ++counts[sim::LevelWithin(entry, draw)];
  return counts;
}

TEST(sim_roll_model_test, entries_are_picked_in_proportion_to_their_weight) {
  struct Case {
    std::vector<float> weights;
    std::vector<int> counts;
  };
  // Each row's counts share out the 32768 draws: weights 1 and 3 give 32768 * 1/4 = 8192 and 32768
  // * 3/4 = 24576.
  const Case cases[] = {
      {{1}, {32768}},
      {{1, 1}, {16384, 16384}},
      {{1, 3}, {8192, 24576}},
      {{2, 0, 2}, {16384, 0, 16384}},
      {{-1, 5, kNan}, {0, 32768, 0}},            // only positive weights count
      {{0, 0, 0, 0}, {8192, 8192, 8192, 8192}},  // none positive: all equally likely
      {{-1, kNan}, {16384, 16384}},
      {{kInf, kInf}, {16384, 16384}},  // +inf counts as the largest float
      {{kInf, 1}, {32768, 0}},
  };
  for (const Case& c : cases) {
    std::vector<Entry> entries;
    for (float w : c.weights) entries.push_back({w, 1, 1});
    EXPECT_EQ(PickCounts(entries), c.counts) << testing::PrintToString(c.weights);
  }
}

TEST(sim_roll_model_test, levels_cover_the_bounds_evenly) {
  const auto counts = LevelCounts({1, 1, 4});
  EXPECT_EQ(counts, (std::map<int, int>{{1, 8192}, {2, 8192}, {3, 8192}, {4, 8192}}));
  // With 30 levels the 32768 draws no longer divide evenly, so only the two ends are checked: the
  // first draw must reach the lower bound and the last the upper.
  EXPECT_EQ(sim::LevelWithin({1, 1, 30}, 0), 1);
  EXPECT_EQ(sim::LevelWithin({1, 1, 30}, kLastDraw), 30);
}

TEST(sim_roll_model_test, odd_bounds_give_defined_levels) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    Entry entry;
    int first;  // level of draw 0
    int last;   // level of the last draw
  };
  // The infinite bounds end short of kMax because 32768 draws cannot reach every level. From kMin
  // to kMax there are 2^32 levels, 131072 to a draw, so the last draw lands on the first level of
  // its block, kMax - 131071. From 1 to kMax the step is just under 65536, which gives 1 +
  // 2147418111 = kMax - 65535. The row from -3.5 tells rounding down (-4) from cutting off the
  // fraction (-3).
  const Case cases[] = {
      {{1, 10, 10}, 10, 10},
      {{1, 30, 10}, 10, 30},  // swapped
      {{1, 1, 1.9f}, 1, 1},   // rounded down
      {{1, 0.5f, 2.5f}, 0, 2},
      {{1, -3.5f, -1}, -4, -1},
      {{1, kNan, 12}, 12, 12},  // a NaN bound takes the other
      {{1, 7, kNan}, 7, 7},
      {{1, kNan, kNan}, 1, 1},
      {{1, 1, kInf}, 1, kMax - 65535},
      {{1, -kInf, kInf}, kMin, kMax - 131071},
      {{1, 3e9f, 4e9f}, kMax, kMax},  // clamped to the int32 range
      {{1, -4e9f, -3e9f}, kMin, kMin},
  };
  for (const Case& c : cases) {
    const std::string where = testing::PrintToString(
        std::vector<float>{c.entry.BaseLevelMinRange, c.entry.BaseLevelMaxRange});
    EXPECT_EQ(sim::LevelWithin(c.entry, 0), c.first) << where;
    EXPECT_EQ(sim::LevelWithin(c.entry, kLastDraw), c.last) << where;
  }
}

TEST(sim_roll_model_test, draws_outside_the_range_are_clamped) {
  const std::vector<Entry> entries{{1, 1, 10}, {1, 20, 30}};
  // The two entries have separate level ranges and equal weights, so draw 0 and the last draw
  // stand for the two ends that out-of-range draws must fall back to.
  EXPECT_EQ(sim::PickEntry(entries, -5), sim::PickEntry(entries, 0));
  EXPECT_EQ(sim::PickEntry(entries, 1 << 20), sim::PickEntry(entries, kLastDraw));
  EXPECT_EQ(sim::LevelWithin(entries[0], std::numeric_limits<int>::max()), 10);
  EXPECT_EQ(sim::LevelWithin(entries[0], std::numeric_limits<int>::min()), 1);
}

TEST(sim_roll_model_test, creature_rolls_pick_then_level_with_two_draws) {
  const std::vector<Entry> entries{{1, 1, 10}, {2, 50, 60}};
  // Records the next three results, then rewinds to the same state, so the creature's roll must
  // consume the same numbers in the same order: entry first, level second.
  sim::ResetRand();
  const int pick = Platform::Rand();
  const int level = Platform::Rand();
  const int third = Platform::Rand();

  sim::ResetRand();
  APrimalDinoCharacter dino(entries);
  EXPECT_EQ(sim::RollBaseLevel(dino, 0), sim::RollFromDraws(entries, pick, level));
  EXPECT_EQ(Platform::Rand(), third);  // exactly two draws were taken
  EXPECT_EQ(dino.last_game_level, sim::RollFromDraws(entries, pick, level));
  EXPECT_EQ(dino.game_roll_count, 1);
}

TEST(sim_roll_model_test, no_entries_or_a_forced_level_draw_nothing) {
  // Setting the same state twice makes the first result a marker: had either roll below taken a
  // draw, the final Platform::Rand() would return a later number of the sequence.
  sim::SetRandState(99);
  const int first = Platform::Rand();
  sim::SetRandState(99);
  APrimalDinoCharacter empty;
  EXPECT_EQ(sim::RollBaseLevel(empty, 0), sim::kLevelWithoutEntries);
  const Entry entries[] = {{1, 1, 10}};
  // -12 lies outside the entry's 1 to 10, so it can only come from the forced level.
  APrimalDinoCharacter forced(entries, -12);
  EXPECT_EQ(sim::RollBaseLevel(forced, 0), -12);
  EXPECT_EQ(Platform::Rand(), first);  // no draw was taken
  EXPECT_EQ(sim::RollFromDraws({}, 5, 5), sim::kLevelWithoutEntries);
}

TEST(sim_roll_model_test, creature_owns_a_copy_of_its_entries) {
  std::vector<Entry> entries{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  APrimalDinoCharacter dino(entries);
  // Changing the source after construction exposes a shared buffer: the creature must still hold
  // 3, not 100.
  entries[0].BaseLevelMaxRange = 100;
  const auto& list = dino.DinoBaseLevelWeightEntries;
  // Stops the test on a wrong count, because the checks below index Data up to element 2.
  ASSERT_EQ(list.ArrayNum, 3);
  EXPECT_GE(list.ArrayMax, 3);
  EXPECT_EQ(list.Data[0].BaseLevelMaxRange, 3.0f);
  EXPECT_EQ(list.Data[2].EntryWeight, 7.0f);
  APrimalDinoCharacter none;
  EXPECT_EQ(none.DinoBaseLevelWeightEntries.Data, nullptr);
  EXPECT_EQ(none.DinoBaseLevelWeightEntries.ArrayNum, 0);
}

}  // namespace
