// The shared tokens: levels, floats and level-weight entries, good and bad.
#include "sim/tokens/tokens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/input_error.h"

namespace {

using qm_test::InputErrorOf;

// Runs tables of token text through sim::ParseLevel and sim::ParseEntryToken. Good tokens are
// compared by value; bad ones must throw sim::InputError, and where the wording matters
// InputErrorOf hands back the message as an optional string. Entry fields go through Same, because
// NaN never equals itself and a plain comparison would fail the nan rows.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Same float, NaN included.
bool Same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

TEST(sim_tokens_test, levels_are_int32_whole_numbers) {
  struct Case {
    const char* token;
    std::optional<std::int32_t> level;  // none: refused
  };
  const Case cases[] = {
      {"0", 0},
      {"30", 30},
      {"-5", -5},
      {"+7", 7},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"2147483648", {}},
      {"-2147483649", {}},
      {"99999999999999999999999", {}},
      {"x", {}},
      {"", {}},
      {"-", {}},
      {"+", {}},
      {"5.0", {}},
      {"1e3", {}},
      {"0x10", {}},
      {"5x", {}},
      {"--5", {}},
      {"+-5", {}},
      {" 5", {}},
  };
  for (const Case& c : cases) {
    if (c.level) {
      EXPECT_EQ(sim::ParseLevel(c.token), *c.level) << c.token;
    } else {
      EXPECT_THROW(sim::ParseLevel(c.token), sim::InputError) << c.token;
    }
  }
  // The two refusals are told apart: 2147483648 is a number one past the int32 maximum, while x is
  // no number at all and is quoted back.
  EXPECT_NE(InputErrorOf([] { sim::ParseLevel("2147483648"); })->find("out of range"),
            std::string::npos);
  EXPECT_NE(InputErrorOf([] { sim::ParseLevel("x"); })->find("'x' is not a whole number"),
            std::string::npos);
}

TEST(sim_tokens_test, entry_tokens_give_the_three_floats) {
  struct Case {
    const char* token;
    FDinoBaseLevelWeightEntry entry;
  };
  // A lone number fills only the maximum, leaving weight and minimum at 1, so 75.9 gives {1, 1,
  // 75.9}. Three numbers are read in the order weight, minimum, maximum.
  const Case cases[] = {
      {"30", {1, 1, 30}},
      {"75.9", {1, 1, 75.9f}},
      {"-3", {1, 1, -3}},
      {"+2.5", {1, 1, 2.5f}},
      {"1e2", {1, 1, 100}},
      {"nan", {1, 1, kNan}},
      {"inf", {1, 1, kInf}},
      {"-inf", {1, 1, -kInf}},
      {"2:10:20", {2, 10, 20}},
      {"0:-1:nan", {0, -1, kNan}},
      {"inf:-inf:inf", {kInf, -kInf, kInf}},
      {"0.5:1.9:1e-3", {0.5f, 1.9f, 0.001f}},
  };
  for (const Case& c : cases) {
    const FDinoBaseLevelWeightEntry entry = sim::ParseEntryToken(c.token);
    EXPECT_TRUE(Same(entry.EntryWeight, c.entry.EntryWeight)) << c.token;
    EXPECT_TRUE(Same(entry.BaseLevelMinRange, c.entry.BaseLevelMinRange)) << c.token;
    EXPECT_TRUE(Same(entry.BaseLevelMaxRange, c.entry.BaseLevelMaxRange)) << c.token;
  }
}

TEST(sim_tokens_test, bad_entry_tokens_are_refused_naming_them) {
  // 1e39 is past the largest float, about 3.4e38, and is refused rather than turned into infinity,
  // although the word inf is accepted.
  const char* bad[] = {
      "x",   "",     "1:2",   "1:2:3:4", "1::3", ":1:2", "1:2:",   "1:2:x",
      "5,5", "1e39", "-1e39", "0x10",    "30x",  "++1",  "1 :2:3",
  };
  for (const char* token : bad) {
    const auto error = InputErrorOf([&] { sim::ParseEntryToken(token); });
    // Stops the test on a token that was accepted, since the next line reads the message out of
    // the optional.
    ASSERT_TRUE(error.has_value()) << token;
    EXPECT_NE(error->find(std::string("'") + token + "'"), std::string::npos) << *error;
  }
}

}  // namespace
