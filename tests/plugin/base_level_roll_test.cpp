// The roll adjustment and the entries' ceiling, driven by scripted draws of the generator.
#include "core/base_level_adjustment.h"
#include "core/entry_ceiling.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <sstream>
#include <vector>

namespace Quillomarvence {
namespace {

constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Hands out scripted draws in order and counts them; running out fails the test.
class ScriptedDraws {
 public:
  explicit ScriptedDraws(std::vector<int> draws) : draws_(std::move(draws)) {}
  int operator()() {
    // Past the end the test is marked failed, but 0 is returned and used_ stays put, so the call
    // under test can still finish.
    if (used_ >= draws_.size()) {
      ADD_FAILURE() << "more draws than scripted";
      return 0;
    }
    return draws_[used_++];
  }
  std::size_t used() const { return used_; }

 private:
  std::vector<int> draws_;
  std::size_t used_ = 0;
};

struct RollCase {
  const char* name;
  LevelParameterSet params;
  std::int32_t rolled;
  std::int32_t ceiling;
  std::vector<int> draws;
  std::int32_t expected;
  // Stated apart from `draws`, since a script longer than needed would otherwise go unnoticed:
  // ScriptedDraws itself fails only when it runs out.
  std::size_t draws_used;
};

// Test names and failure messages show the case, not its bytes.
void PrintTo(const RollCase& c, std::ostream* os) { *os << c.name; }
const auto kCaseName = [](const auto& info) { return std::string(info.param.name); };

constexpr LevelParameterSet kUsual{0.5f, 30, 150};

class base_level_roll_adjust_test : public testing::TestWithParam<RollCase> {};

TEST_P(base_level_roll_adjust_test, result_and_number_of_draws) {
  const RollCase& c = GetParam();
  ScriptedDraws draws(c.draws);
  EXPECT_EQ(AdjustBaseLevel(c.rolled, c.ceiling, c.params, draws), c.expected);
  // at_min_level_passes_without_draw and chance_test_fails both give the rolled level back; only
  // the count tells them apart, 0 draws against 1.
  EXPECT_EQ(draws.used(), c.draws_used);
}

// The first draw is scaled to 0..0.99 and must be strictly below Chance: 16548 / 32767 * 0.99 is
// about 0.49997 and passes 0.5, while 16549 gives just over 0.5 and fails. The second picks the
// level: 16384 / 32767 * 121 is about 60.5, cut to 60, so 30 + 60 = 90; a top draw gives 121, held
// to 120, so 150. In the huge range the product reaches 2^31, which truncates to INT32_MIN, and
// adding MinLevel 1 gives kMin32 + 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, base_level_roll_adjust_test,
    testing::Values(
        RollCase{"at_min_level_passes_without_draw", kUsual, 30, 0, {}, 30, 0},
        RollCase{"above_min_level_passes", kUsual, 200, 0, {}, 200, 0},
        RollCase{"below_min_draws_and_raises_low", kUsual, 29, 0, {0, 0}, 30, 2},
        RollCase{"second_draw_max_gives_hi", kUsual, 29, 0, {0, 32767}, 150, 2},
        RollCase{"second_draw_mid", kUsual, 1, 0, {0, 16384}, 30 + 60, 2},
        RollCase{"chance_test_fails", kUsual, 5, 0, {32767}, 5, 1},
        RollCase{"chance_just_above_draw", kUsual, 5, 0, {16548, 0}, 30, 2},
        RollCase{"chance_just_below_draw", kUsual, 5, 0, {16549}, 5, 1},
        RollCase{"chance_zero_never_raises", {0.0f, 30, 150}, 5, 0, {0}, 5, 1},
        RollCase{"chance_nan_never_raises", {kNaN, 30, 150}, 5, 0, {0}, 5, 1},
        RollCase{"chance_one_always_raises", {1.0f, 30, 150}, 5, 0, {32767, 0}, 30, 2},
        RollCase{"chance_099_fails_on_top_draw", {0.99f, 30, 150}, 5, 0, {32767}, 5, 1},
        RollCase{"chance_099_passes_below_top", {0.99f, 30, 150}, 5, 0, {32766, 32767}, 150, 2},
        RollCase{"ceiling_above_max_raises_hi", kUsual, 5, 200, {0, 32767}, 200, 2},
        RollCase{"ceiling_below_max_keeps_max", kUsual, 5, 75, {0, 32767}, 150, 2},
        RollCase{"ceiling_one_gives_min_level", kUsual, 5, 1, {0}, 30, 1},
        RollCase{"ceiling_one_with_max_below_one", {0.5f, 30, -10}, 5, 1, {0}, 30, 1},
        RollCase{"max_and_ceiling_below_min", {0.5f, 30, 10}, 5, 20, {0}, 30, 1},
        RollCase{"max_equals_min_single_level", {0.5f, 30, 30}, 5, 0, {0, 32767}, 30, 2},
        RollCase{"negative_levels", {0.5f, -5, 5}, -10, 0, {0, 32767}, 5, 2},
        RollCase{"huge_range_product_truncates_to_min",
                 {1.0f, 1, kMax32},
                 0,
                 0,
                 {0, 32767},
                 kMin32 + 1,
                 2},
        RollCase{"huge_range_low_draw", {1.0f, 1, kMax32}, 0, 0, {0, 0}, 1, 2},
        RollCase{"huge_ceiling_after_int_min", {1.0f, 1, 10}, 0, kMin32, {0, 32767}, 10, 2}),
    kCaseName);

TEST(base_level_roll_test, range_of_two_pow_31_is_empty_without_second_draw) {
  // span = 2^31 - 1 + 1 wraps to INT32_MIN: the range is empty and MinLevel comes back.
  ScriptedDraws draws({0});
  EXPECT_EQ(AdjustBaseLevel(-5, 0, LevelParameterSet{1.0f, -1, kMax32}, draws), -1);
  EXPECT_EQ(draws.used(), 1u);
}

struct CeilingCase {
  const char* name;
  std::vector<float> uppers;
  std::int32_t expected;
};

void PrintTo(const CeilingCase& c, std::ostream* os) { *os << c.name; }

class base_level_roll_ceiling_test : public testing::TestWithParam<CeilingCase> {};

TEST_P(base_level_roll_ceiling_test, largest_truncated_upper_bound) {
  std::vector<FDinoBaseLevelWeightEntry> entries;
  for (float upper : GetParam().uppers) entries.push_back({1.0f, 1.0f, upper});
  // For the "empty" case data() may be null, so a count of 0 must be enough to keep the entries
  // from being read.
  EXPECT_EQ(EntryCeiling(entries.data(), static_cast<std::int32_t>(entries.size())),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, base_level_roll_ceiling_test,
    testing::Values(
        CeilingCase{"empty", {}, 0}, CeilingCase{"truncates_largest", {10, 75.9f, 40}, 75},
        CeilingCase{"below_one_and_negative", {0.5f, -3}, 0},
        CeilingCase{"nan_skipped", {kNaN, 12}, 12}, CeilingCase{"nan_after_value", {12, kNaN}, 12},
        CeilingCase{"one_point_nine", {1.9f}, 1}, CeilingCase{"huge_gives_int_min", {3e9f}, kMin32},
        CeilingCase{"infinity_gives_int_min", {kInf}, kMin32},
        CeilingCase{"negative_after_huge_replaces", {kInf, -5}, -5},
        CeilingCase{"two_pow_31_gives_int_min", {2147483648.0f}, kMin32},
        CeilingCase{"just_below_two_pow_31", {2147483520.0f}, 2147483520},
        CeilingCase{"long_list_largest_last",
                    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 99.5f},
                    99},
        CeilingCase{
            "long_list_nan_and_negatives", {-1, kNaN, -kInf, 7.5f, kNaN, -0.0f, 3, 2, 1, kNaN}, 7},
        CeilingCase{
            "long_list_huge_then_negative", {5, 6, 7, 8, 9, 3e9f, -5, -6, -7, -8, -9, -4.5f}, -4},
        CeilingCase{"long_list_huge_then_smaller",
                    {5, 6, 7, 8, 9, 10, 11, kInf, 1, 2, 40.5f, 3, 4, 30},
                    40},
        CeilingCase{"long_list_huge_last",
                    {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 2147483648.0f},
                    kMin32}),
    kCaseName);

// The ceiling's rule as written, entry by entry: what EntryCeiling must return for every list.
std::int32_t RuleCeiling(const FDinoBaseLevelWeightEntry* entries, std::int32_t count) {
  // Starting at 0 means a list of negative bounds or NaN alone yields 0, the same as an empty
  // list.
  std::int32_t ceiling = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const float upper = entries[i].BaseLevelMaxRange;
    // The comparison is against the truncated ceiling, not the bound it came from, and the cast
    // back to float is exact because a truncated float is itself a float. NaN compares false and
    // is skipped. A bound of 2^31 or more becomes kMin32, so a later, much smaller bound can win
    // again.
    if (upper > static_cast<float>(ceiling)) ceiling = TruncateToInt32(upper);
  }
  return ceiling;
}

// An upper bound from one of the classes the rule treats apart; `huge` is the chance of one of
// 2^31 or more (or +infinity).
float DrawUpper(std::mt19937& random, double huge) {
  if (std::bernoulli_distribution(huge)(random)) {
    switch (std::uniform_int_distribution<int>(0, 2)(random)) {
      case 0:
        return 2147483648.0f;
      case 1:
        return kInf;
      default:
        return std::uniform_real_distribution<float>(2147483648.0f, 3e38f)(random);
    }
  }
  switch (std::uniform_int_distribution<int>(0, 9)(random)) {
    case 0:
      return kNaN;
    case 1:
      return -kNaN;
    case 2:
      return -kInf;
    case 3:
      return std::uniform_int_distribution<int>(0, 1)(random) == 0 ? 0.0f : -0.0f;
    case 4:
      return -std::uniform_real_distribution<float>(0.0f, 3e9f)(random);
    case 5:
      return std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
    case 6:
      return 2147483520.0f;  // the largest float below 2^31
    case 7:
      return std::uniform_real_distribution<float>(1.0f, 2147483520.0f)(random);
    default:
      return static_cast<float>(std::uniform_int_distribution<int>(0, 300)(random)) +
             std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
  }
}

std::string Describe(const FDinoBaseLevelWeightEntry* entries, std::int32_t count) {
  std::ostringstream text;
  text << count << " upper bounds (bits):";
  // Bits in hex keep the sign of a NaN or zero and the exact value, so a failing list can be
  // rebuilt. std::hex sticks to the stream, which is why the count goes out first, in decimal.
  for (std::int32_t i = 0; i < count; ++i)
    text << ' ' << std::hex << std::bit_cast<std::uint32_t>(entries[i].BaseLevelMaxRange);
  return text.str();
}

TEST(base_level_roll_test, entry_ceiling_matches_the_rule_on_random_lists) {
  // The fixed seed makes a failure repeat from run to run with the same standard library; the
  // distributions may map the same engine output differently in another one.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::uint32_t> any_bits;
  const double huge_chances[] = {0.0, 0.02, 0.3};
  int lists_with_huge = 0;
  int lists_without_huge = 0;
  int failures = 0;
  for (int round = 0; round < 20000 && failures < 5; ++round) {
    const auto count = std::uniform_int_distribution<std::int32_t>(0, 70)(random);
    // Taken modulo 3 here and modulo 2 for the start offset, so each huge chance meets both
    // offsets within six rounds.
    const double huge = huge_chances[round % 3];
    // One spare entry in front, so the list also starts 12 bytes off the storage's alignment.
    std::vector<FDinoBaseLevelWeightEntry> storage(static_cast<std::size_t>(count) + 1);
    bool has_huge = false;
    for (FDinoBaseLevelWeightEntry& entry : storage) {
      // Weights and lower bounds are any bits at all, NaN and huge values included: the pass
      // must not read them.
      entry.EntryWeight = std::bit_cast<float>(any_bits(random));
      entry.BaseLevelMinRange = std::bit_cast<float>(any_bits(random));
      entry.BaseLevelMaxRange = DrawUpper(random, huge);
    }
    // Even rounds start at the first element, odd ones at the second; the spare element outside
    // the list is filled too, so has_huge must look only at the entries passed on.
    const FDinoBaseLevelWeightEntry* entries = storage.data() + round % 2;
    for (std::int32_t i = 0; i < count; ++i)
      has_huge = has_huge || entries[i].BaseLevelMaxRange >= 2147483648.0f;
    ++(has_huge ? lists_with_huge : lists_without_huge);
    const std::int32_t expected = RuleCeiling(entries, count);
    const std::int32_t actual = EntryCeiling(entries, count);
    if (actual != expected) {
      ++failures;
      ADD_FAILURE() << "round " << round << ": " << actual << " instead of " << expected << " for "
                    << Describe(entries, count);
    }
  }
  // Both the largest-value pass and the hand-over to the rule were exercised.
  EXPECT_GT(lists_with_huge, 2000);
  EXPECT_GT(lists_without_huge, 2000);
}

TEST(base_level_roll_test, negative_count_reads_no_entries) {
  const FDinoBaseLevelWeightEntry entry{1, 1, 50};
  EXPECT_EQ(EntryCeiling(&entry, -1), 0);
}

TEST(base_level_roll_test, unit_random_and_truncation_edges) {
  EXPECT_EQ(UnitRandom(0), 0.0f);
  EXPECT_EQ(UnitRandom(32767), 1.0f);
  // This is the largest value the chance test can see, so Chance 0.99 still fails on the top draw
  // under the strict comparison while Chance 1 passes on each draw.
  EXPECT_EQ(UnitRandom(32767) * 0.99f + 0.0f, 0.99f);
  // -2^31 fits and is a real result, yet the same value also stands for overflow, NaN and
  // -infinity below, so a caller cannot tell them apart.
  EXPECT_EQ(TruncateToInt32(-2147483648.0f), kMin32);
  // Cut toward zero; rounding down would give -2.
  EXPECT_EQ(TruncateToInt32(-1.9f), -1);
  EXPECT_EQ(TruncateToInt32(2147483648.0f), kMin32);
  EXPECT_EQ(TruncateToInt32(kNaN), kMin32);
  EXPECT_EQ(TruncateToInt32(-kInf), kMin32);
}

}  // namespace
}  // namespace Quillomarvence
