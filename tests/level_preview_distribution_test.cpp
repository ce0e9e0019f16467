// level-preview's exact distributions: hand-counted creatures, odd parameters, and agreement with
// the game's roll and the plugin's adjustment run over every draw and sampled in-process.
#include "tools/level_preview/preview/distribution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/base_level_adjustment.h"
#include "core/entry_ceiling.h"
#include "host/host_extensions.h"
#include "sim/game/creature.h"
#include "sim/game/roll_model.h"
#include "sim/tokens/tokens.h"
#include "tools/level_preview/preview/report.h"

namespace level_preview {

void PrintTo(const LevelRow& row, std::ostream* out) {
  *out << "{level " << row.level << ", before " << row.before << ", after " << row.after << "}";
}
void PrintTo(const LevelCount& count, std::ostream* out) {
  *out << "{level " << count.level << ", count " << count.count << "}";
}

namespace {

using Quillomarvence::LevelParameterSet;

constexpr std::uint64_t kAll = kCombinations;
// One value of one of the plugin's draws, out of all combinations.
constexpr std::uint64_t kOneDraw = kAll / 32768;
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr int kDraws = sim::kDrawCount;

std::vector<FDinoBaseLevelWeightEntry> Entries(const std::vector<std::string>& tokens) {
  return sim::ParseEntryTokens(std::vector<std::string_view>(tokens.begin(), tokens.end()));
}

std::string Joined(const std::vector<std::string>& tokens) {
  std::string text;
  for (const std::string& token : tokens) text += (text.empty() ? "" : " ") + token;
  return text.empty() ? "(no entries)" : text;
}

Int128 Sum(std::int64_t level, std::uint64_t count) { return static_cast<Int128>(level) * count; }

struct ExactCase {
  const char* name;
  std::vector<std::string> tokens;
  LevelParameterSet params;
  std::vector<LevelRow> rows;
  std::uint64_t raised;
  Int128 level_sum_before;
  Int128 level_sum_after;
};

void PrintTo(const ExactCase& c, std::ostream* out) { *out << c.name; }

class ExactDistribution : public testing::TestWithParam<ExactCase> {};

TEST_P(ExactDistribution, matches_the_hand_count) {
  const ExactCase& c = GetParam();
  const Distribution d = ComputeDistribution(Entries(c.tokens), c.params);
  EXPECT_EQ(d.rows, c.rows);
  EXPECT_EQ(d.raised, c.raised);
  EXPECT_TRUE(d.level_sum_before == c.level_sum_before) << FormatMean(d.level_sum_before);
  EXPECT_TRUE(d.level_sum_after == c.level_sum_after) << FormatMean(d.level_sum_after);
}

// Hand counts. A first draw a passes the chance test when Chance > a / 32767 * 0.99: for Chance
// 0.5 that is a <= 16548 (16549 of 32768 values); for Chance 0.99 all but a = 32767; for Chance 1
// all. A second draw b over a range of 3 gives t = 0 for b <= 10922, 1 up to 21844, 2 up to
// 32766 and 3 (kept at 2) for 32767: 10923, 10922, 10923 values. Over a range of 2: 16384 each.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExactDistribution,
    testing::Values(
        ExactCase{"no_entries_chance_0_keeps_level_1",
                  {},
                  {0.0f, 30, 150},
                  {{1, kAll, kAll}},
                  0,
                  Sum(1, kAll),
                  Sum(1, kAll)},
        ExactCase{"no_entries_chance_1_empty_range_gives_min",
                  {},
                  {1.0f, 30, 30},
                  {{1, kAll, 0}, {30, 0, kAll}},
                  kAll,
                  Sum(1, kAll),
                  Sum(30, kAll)},
        ExactCase{"chance_half_keeps_16219_of_32768",
                  {},
                  {0.5f, 30, 30},
                  {{1, kAll, 16219 * kOneDraw}, {30, 0, 16549 * kOneDraw}},
                  16549 * kOneDraw,
                  Sum(1, kAll),
                  Sum(1, 16219 * kOneDraw) + Sum(30, 16549 * kOneDraw)},
        ExactCase{"chance_0_99_fails_only_for_the_last_draw",
                  {},
                  {0.99f, 30, 30},
                  {{1, kAll, kOneDraw}, {30, 0, kAll - kOneDraw}},
                  kAll - kOneDraw,
                  Sum(1, kAll),
                  Sum(1, kOneDraw) + Sum(30, kAll - kOneDraw)},
        ExactCase{"chance_1_single_level_spreads_over_min_to_max",
                  {"1:7:7"},
                  {1.0f, 10, 12},
                  {{7, kAll, 0},
                   {10, 0, 10923 * kOneDraw},
                   {11, 0, 10922 * kOneDraw},
                   {12, 0, 10923 * kOneDraw}},
                  kAll,
                  Sum(7, kAll),
                  Sum(11, kAll)},
        // Upper bound 1.9: the game rolls 1, EntryCeiling is 1, so hi = 1 and every raise is
        // MinLevel.
        ExactCase{"entry_ceiling_1_raises_to_min_only",
                  {"1.9"},
                  {1.0f, 30, 150},
                  {{1, kAll, 0}, {30, 0, kAll}},
                  kAll,
                  Sum(1, kAll),
                  Sum(30, kAll)},
        // Weights 1 and 3: 8192 and 24576 pick draws; levels 1 and 2 take 16384 level draws each.
        // The entries reach 5, above MaxLevel, so the quarter below MinLevel spreads over 3..5.
        ExactCase{"weights_pick_entries_and_entries_lift_the_upper_bound",
                  {"1:1:2", "3:5:5"},
                  {1.0f, 3, 4},
                  {{1, kAll / 8, 0},
                   {2, kAll / 8, 0},
                   {3, 0, 10923 * kOneDraw / 4},
                   {4, 0, 10922 * kOneDraw / 4},
                   {5, kAll / 4 * 3, kAll / 4 * 3 + 10923 * kOneDraw / 4}},
                  kAll / 4,
                  Sum(1, kAll / 8) + Sum(2, kAll / 8) + Sum(5, kAll / 4 * 3),
                  Sum(3, 10923 * kOneDraw / 4) + Sum(4, 10922 * kOneDraw / 4) +
                      Sum(5, kAll / 4 * 3 + 10923 * kOneDraw / 4)},
        ExactCase{"nothing_lies_below_the_lowest_min",
                  {"1:-5:-5"},
                  {1.0f, kMin32, 0},
                  {{-5, kAll, kAll}},
                  0,
                  Sum(-5, kAll),
                  Sum(-5, kAll)}),
    [](const testing::TestParamInfo<ExactCase>& param_info) { return param_info.param.name; });

TEST(level_preview_distribution_test, game_roll_counts_group_pick_draws_by_entry) {
  // Four equal weights: 8192 pick draws each; "1:1:4" gives each of 1..4 8192 level draws.
  const std::vector<LevelCount> counts =
      GameRollCounts(Entries({"1:1:4", "1:1:1", "1:3:3", "1:9:9"}));
  const std::uint64_t q = kDrawPairs / 4;
  const std::vector<LevelCount> expected{
      {1, q + q / 4}, {2, q / 4}, {3, q + q / 4}, {4, q / 4}, {9, q}};
  EXPECT_EQ(counts, expected);
}

// Entries whose levels come out of order: the rows are sorted by merging each entry's run with
// its neighbour's, the shorter copied aside, whichever side it is on, with rows of a further
// entry right behind the two (below both, so a merge that ran on would take them).
TEST(level_preview_distribution_test, entries_out_of_order_merge_into_one_row_per_level) {
  const struct {
    std::vector<std::string> tokens;
    std::vector<std::int32_t> levels;
  } cases[] = {
      {{"1:5:6", "1:1:3", "2:0:0"}, {0, 1, 2, 3, 5, 6}},  // the shorter part on the left
      {{"1:4:6", "1:1:2", "2:0:0"}, {0, 1, 2, 4, 5, 6}},  // the shorter part on the right
      {{"1:3:4", "1:1:2", "1:7:8", "1:5:6", "1:-1:0"}, {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const auto& c : cases) {
    const Distribution d = ComputeDistribution(Entries(c.tokens), {0.0f, 30, 150});
    std::vector<std::int32_t> levels;
    std::uint64_t before = 0;
    for (const LevelRow& row : d.rows) {
      levels.push_back(row.level);
      before += row.before;
    }
    EXPECT_EQ(levels, c.levels) << Joined(c.tokens);
    EXPECT_EQ(before, kAll) << Joined(c.tokens);
  }
}

// Odd parameters still account for every combination exactly once.
TEST(level_preview_distribution_test, every_combination_is_counted_once_whatever_the_parameters) {
  const struct {
    std::vector<std::string> tokens;
    LevelParameterSet params;
  } cases[] = {
      {{"30", "2:10:60"}, {0.5f, 30, 150}},
      {{"30"}, {0.5f, 100, 20}},                       // MaxLevel below MinLevel
      {{"nan", "0:nan:5"}, {std::nanf(""), 30, 150}},  // NaN entries and a NaN chance
      {{"1:-100:10"}, {1.0f, kMax32, kMax32}},         // every roll below MinLevel, empty span
      {{"1:-2e9:2e9"}, {1.0f, kMin32 + 1, kMax32}},    // a range that wraps around
      {{"1:1:3e9", "inf"}, {0.7f, 50, 60}},            // ceilings beyond int32
  };
  for (const auto& c : cases) {
    const Distribution d = ComputeDistribution(Entries(c.tokens), c.params);
    Int128 before = 0;
    Int128 after = 0;
    std::uint64_t below = 0;
    for (const LevelRow& row : d.rows) {
      before += row.before;
      after += row.after;
      if (row.level < c.params.MinLevel) below += row.before;
      EXPECT_TRUE(row.before != 0 || row.after != 0);
    }
    EXPECT_TRUE(before == Int128{kAll}) << Joined(c.tokens);
    EXPECT_TRUE(after == Int128{kAll}) << Joined(c.tokens);
    EXPECT_LE(d.raised, below) << Joined(c.tokens);
  }
}

// With MinLevel 1 and MaxLevel INT32_MAX the range is 2^31 - 1, which is 2^31 as a float: a second
// draw of 32767 then truncates to INT32_MIN and the sum wraps to 1 - 2^31. The game rolls that very
// level for 51 of its 32768 level draws (641 levels from -2^31), and for those rolls the "raise"
// changes nothing.
TEST(level_preview_distribution_test, a_raise_that_wraps_onto_the_rolled_level_is_no_change) {
  const Distribution d =
      ComputeDistribution(Entries({"1:-2147483647:-2147483000"}), {1.0f, 1, kMax32});
  EXPECT_EQ(d.raised, kAll - 51 * kDrawPairs);
}

TEST(level_preview_distribution_test, nan_chance_raises_nothing) {
  const Distribution d = ComputeDistribution(Entries({"20"}), {std::nanf(""), 30, 150});
  EXPECT_EQ(d.raised, 0u);
  for (const LevelRow& row : d.rows) EXPECT_EQ(row.before, row.after) << row.level;
}

TEST(level_preview_distribution_test, counts_at_or_above_a_level) {
  // Before: all at 7. After: 10923, 10922 and 10923 of 32768 at 10, 11 and 12.
  const Distribution d = ComputeDistribution(Entries({"1:7:7"}), {1.0f, 10, 12});
  const struct {
    std::int32_t level;
    std::uint64_t before;
    std::uint64_t after;
  } cases[] = {
      {kMin32, kAll, kAll},      {7, kAll, kAll}, {8, 0, kAll},   {11, 0, 21845 * kOneDraw},
      {12, 0, 10923 * kOneDraw}, {13, 0, 0},      {kMax32, 0, 0},
  };
  for (const auto& c : cases) {
    const AtLeastCounts counts = CountAtLeast(d, c.level);
    EXPECT_EQ(counts.before, c.before) << c.level;
    EXPECT_EQ(counts.after, c.after) << c.level;
  }
}

// The game's roll counted the plain way, level by level out of kDrawPairs: every pick draw, and
// for each entry picked every level draw through RollFromDraws (the roll depends on the pick draw
// only through the entry it picks).
std::map<std::int32_t, std::uint64_t> GameRollOverEveryDraw(
    const std::vector<FDinoBaseLevelWeightEntry>& entries) {
  std::map<std::int32_t, std::uint64_t> counts;
  if (entries.empty()) {
    counts[sim::RollFromDraws(entries, 0, 0)] = kDrawPairs;
    return counts;
  }
  std::map<std::size_t, std::pair<int, std::uint64_t>> picked;  // entry: a pick draw, how many
  for (int pick = 0; pick < kDraws; ++pick) {
    auto& [draw, times] = picked[sim::PickEntry(entries, pick)];
    draw = pick;
    ++times;
  }
  for (const auto& [entry, pick] : picked) {
    for (int level_draw = 0; level_draw < kDraws; ++level_draw) {
      counts[sim::RollFromDraws(entries, pick.first, level_draw)] += pick.second;
    }
  }
  return counts;
}

// The plugin's adjustment run over every pair of its draws for every level the game rolls, with
// the game's counts: the rows, and the combinations whose level it changed.
Distribution AdjustedOverEveryDraw(const std::vector<FDinoBaseLevelWeightEntry>& entries,
                                   const LevelParameterSet& params) {
  const std::int32_t ceiling =
      Quillomarvence::EntryCeiling(entries.data(), static_cast<std::int32_t>(entries.size()));
  std::map<std::int32_t, LevelRow> rows;
  const auto row = [&](std::int32_t level) -> LevelRow& {
    return rows.try_emplace(level, LevelRow{level, 0, 0}).first->second;
  };
  Distribution d;
  for (const auto& [rolled, game] : GameRollOverEveryDraw(entries)) {
    row(rolled).before += game * kDrawPairs;
    const auto add = [&, rolled = rolled, game = game](std::int32_t level,
                                                       std::uint64_t combinations) {
      row(level).after += game * combinations;
      if (level != rolled) d.raised += game * combinations;
    };
    for (int first = 0; first < kDraws; ++first) {
      int draws = 0;
      int second = 0;
      const auto draw = [&]() { return ++draws == 1 ? first : second; };
      const std::int32_t level = Quillomarvence::AdjustBaseLevel(rolled, ceiling, params, draw);
      if (draws == 0) {  // at or above MinLevel: no draw, the level kept for every combination
        add(level, kDrawPairs);
        break;
      }
      if (draws == 1) {  // the level for each of the 32768 second draws it did not make
        add(level, kDraws);
        continue;
      }
      // Every second draw; equal neighbours are added at once.
      std::int32_t run_level = 0;
      std::uint64_t run = 0;
      for (second = 0; second < kDraws; ++second) {
        draws = 0;
        const std::int32_t raised = Quillomarvence::AdjustBaseLevel(rolled, ceiling, params, draw);
        if (run > 0 && raised != run_level) {
          add(run_level, run);
          run = 0;
        }
        run_level = raised;
        ++run;
      }
      add(run_level, run);
    }
  }
  for (const auto& [level, r] : rows) d.rows.push_back(r);
  return d;
}

// Whole distributions against the roll and the adjustment run over every draw. A low Chance keeps
// the first draws that lead to a second one few enough to run every second draw after each; the
// rule that counts them is the same for any Chance.
TEST(level_preview_distribution_test, agrees_with_the_game_and_the_plugin_over_every_draw) {
  const struct {
    std::vector<std::string> tokens;
    LevelParameterSet params;
  } cases[] = {
      {{"3:1:5", "1:4:12", "2:15:16"}, {0.001f, 8, 20}},      // entries reaching above MaxLevel
      {{"0.5:1:3", "0:1:2", "nan:2:2"}, {0.001f, 5, 2}},      // weightless entries; empty range
      {{"1:1:20000", "2:19990:20010"}, {0.001f, 3, 20005}},   // runs of one and of many draws
      {{"1:-2147483648:-2147483648"}, {0.0002f, 1, kMax32}},  // raises that wrap round to -2^31 + 1
      {{}, {0.001f, 2, 6}},                                   // no entries
  };
  for (const auto& c : cases) {
    const std::vector<FDinoBaseLevelWeightEntry> entries = Entries(c.tokens);
    const Distribution expected = AdjustedOverEveryDraw(entries, c.params);
    const Distribution d = ComputeDistribution(entries, c.params);
    EXPECT_EQ(d.rows, expected.rows) << Joined(c.tokens);
    EXPECT_EQ(d.raised, expected.raised) << Joined(c.tokens);
  }
}

// Sampled count against the exact probability: within 5 binomial standard deviations, plus a
// slack of 3 for the discreteness of small counts; an impossible outcome must never be seen.
void ExpectWithinSampling(std::int64_t observed, long double p, std::int64_t n,
                          const std::string& what) {
  if (p == 0) {
    EXPECT_EQ(observed, 0) << what;
    return;
  }
  const long double expected = p * static_cast<long double>(n);
  const long double sd = std::sqrt(expected * (1 - p));
  EXPECT_LE(std::fabs(static_cast<long double>(observed) - expected), 5 * sd + 3)
      << what << ": observed " << observed << ", expected " << static_cast<double>(expected);
}

long double Share(std::uint64_t count) {
  return static_cast<long double>(count) / static_cast<long double>(kCombinations);
}

// Creatures rolled as the server rolls them, in this process: the game's roll on a creature (its
// draws from the platform's generator) and the plugin's adjustment of the result with the same
// generator, as the detour applies it, a million times. Every level, the share raised and the
// mean must agree with the exact distribution within sampling error.
TEST(level_preview_distribution_test, agrees_with_creatures_rolled_in_process) {
  const LevelParameterSet params{0.7f, 8, 20};
  const std::vector<std::vector<std::string>> creatures{
      {"3:1:5", "1:4:12", "2:15:16"},
      {"3:1:10", "2:5:25", "1:20:40", "0.5:60:90"},  // entries reaching above MaxLevel
  };
  constexpr std::int64_t kCount = 1'000'000;
  for (const auto& tokens : creatures) {
    const std::vector<FDinoBaseLevelWeightEntry> entries = Entries(tokens);
    const Distribution exact = ComputeDistribution(entries, params);
    const std::string creature = Joined(tokens);
    ASSERT_FALSE(exact.rows.empty());

    // Counts by level over the listed levels' span; a level outside it is never listed.
    const std::int32_t lowest = exact.rows.front().level;
    const auto span = static_cast<std::size_t>(exact.rows.back().level - lowest + 1);
    std::vector<std::int64_t> game(span, 0);
    std::vector<std::int64_t> final(span, 0);
    std::int64_t outside = 0;
    std::int64_t changed = 0;
    std::int64_t sampled_sum = 0;
    const auto count = [&](std::vector<std::int64_t>& counts, std::int32_t level) {
      const std::int64_t index = std::int64_t{level} - lowest;
      if (index < 0 || index >= static_cast<std::int64_t>(span)) {
        ++outside;
      } else {
        ++counts[static_cast<std::size_t>(index)];
      }
    };
    APrimalDinoCharacter dino(entries);
    const std::int32_t ceiling =
        Quillomarvence::EntryCeiling(entries.data(), static_cast<std::int32_t>(entries.size()));
    for (std::int64_t i = 0; i < kCount; ++i) {
      const std::int32_t rolled = dino.GetRandomBaseLevel(0.25f);
      const std::int32_t level =
          Quillomarvence::AdjustBaseLevel(rolled, ceiling, params, &Platform::Rand);
      count(game, rolled);
      count(final, level);
      sampled_sum += level;
      if (level != rolled) ++changed;
    }
    EXPECT_EQ(dino.game_roll_count, kCount) << creature;
    EXPECT_EQ(outside, 0) << creature << ": a level outside the listed ones";

    std::vector<bool> listed(span, false);
    long double mean = 0;
    long double square = 0;
    for (const LevelRow& row : exact.rows) {
      const auto index = static_cast<std::size_t>(row.level - lowest);
      listed[index] = true;
      const std::string where = creature + ", level " + std::to_string(row.level);
      ExpectWithinSampling(game[index], Share(row.before), kCount, where + " before");
      ExpectWithinSampling(final[index], Share(row.after), kCount, where + " after");
      mean += Share(row.after) * row.level;
      square += Share(row.after) * row.level * row.level;
    }
    for (std::size_t i = 0; i < span; ++i) {
      if (listed[i]) continue;
      EXPECT_EQ(game[i], 0) << creature << ": the game rolled unlisted level "
                            << lowest + static_cast<std::int64_t>(i);
      EXPECT_EQ(final[i], 0) << creature << ": the plugin gave unlisted level "
                             << lowest + static_cast<std::int64_t>(i);
    }
    ExpectWithinSampling(changed, Share(exact.raised), kCount, creature + " raised");
    const long double error = std::sqrt((square - mean * mean) / static_cast<long double>(kCount));
    const long double sampled_mean =
        static_cast<long double>(sampled_sum) / static_cast<long double>(kCount);
    EXPECT_LE(std::fabs(sampled_mean - mean), 5 * error)
        << creature << ": sampled mean " << static_cast<double>(sampled_mean) << ", exact "
        << static_cast<double>(mean);
  }
}

}  // namespace
}  // namespace level_preview
