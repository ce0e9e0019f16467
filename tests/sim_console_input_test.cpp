// Console input: words, levels, counts, entry tokens and line checks, good and bad.
#include "sim/console/console_input.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

namespace {

using sim::ConsoleError;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Same float, NaN included.
bool Same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// The message of the ConsoleError `parse` throws, or nothing.
template <typename Parse>
std::optional<std::string> ErrorOf(Parse parse) {
  // Catching ConsoleError alone is deliberate: any other exception type passes through to the test
  // framework and fails the test, so a parser that leaks std::out_of_range or similar is not
  // mistaken for a polite refusal.
  try {
    parse();
  } catch (const ConsoleError& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

TEST(sim_console_input_test, words_split_on_runs_of_blanks) {
  using Words = std::vector<std::string_view>;
  EXPECT_EQ(sim::SplitWords(""), Words{});
  EXPECT_EQ(sim::SplitWords(" \t "), Words{});
  EXPECT_EQ(sim::SplitWords("roll"), Words{"roll"});
  // The extra parentheses around Words{...} keep the commas inside the braces from being read as
  // separate macro arguments.
  EXPECT_EQ(sim::SplitWords("\troll  5 \t 1:2:3 "), (Words{"roll", "5", "1:2:3"}));
  // Just the blanks that follow the first word are dropped. The two blanks before x survive,
  // because the rest of the line is handed on as typed and not rebuilt from split words.
  EXPECT_EQ(sim::RestAfterFirstWord("noplayer   Quillomarvence.Reload  x"),
            "Quillomarvence.Reload  x");
  EXPECT_EQ(sim::RestAfterFirstWord("  noplayer  "), "");
}

TEST(sim_console_input_test, levels_are_int32_whole_numbers) {
  struct Case {
    const char* token;
    // An empty optional marks a refusal, which keeps 0 usable as an ordinary expected level.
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
      EXPECT_THROW(sim::ParseLevel(c.token), ConsoleError) << c.token;
    }
  }
  // Overflow and malformed text must produce different messages: 2147483648 is one above the int32
  // maximum and well formed, while x has no digits at all.
  EXPECT_NE(ErrorOf([] { sim::ParseLevel("2147483648"); })->find("out of range"),
            std::string::npos);
  EXPECT_NE(ErrorOf([] { sim::ParseLevel("x"); })->find("'x' is not a whole number"),
            std::string::npos);
}

TEST(sim_console_input_test, spawn_counts_run_from_one_to_the_cap) {
  struct Case {
    const char* token;
    std::optional<std::int32_t> count;
  };
  // Both ends of the range are tested with their neighbours: 1 passes and 0 fails, 10000000 passes
  // and 10000001 fails. 99999999999 does not even fit in an int32, so it has to be refused and not
  // wrapped into some valid count.
  const Case cases[] = {
      {"1", 1},         {"10000000", 10000000}, {"+3", 3},   {"0", {}},   {"-1", {}},
      {"10000001", {}}, {"99999999999", {}},    {"1.5", {}}, {"ten", {}}, {"", {}},
  };
  for (const Case& c : cases) {
    if (c.count) {
      EXPECT_EQ(sim::ParseSpawnCount(c.token), *c.count) << c.token;
    } else {
      EXPECT_THROW(sim::ParseSpawnCount(c.token), ConsoleError) << c.token;
    }
  }
}

TEST(sim_console_input_test, entry_tokens_give_the_three_floats) {
  struct Case {
    const char* token;
    FDinoBaseLevelWeightEntry entry;
  };
  // A lone number sets the upper bound and leaves weight and lower bound at 1, so 30 becomes {1,
  // 1, 30}. With two colons the order is weight, lower, upper. Fractions, negatives, infinities
  // and NaN are accepted as they are, with no check that lower is below upper.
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
    // Same is needed here because NaN compares unequal to itself, so a plain equality check would
    // reject the correct result for nan.
    EXPECT_TRUE(Same(entry.EntryWeight, c.entry.EntryWeight)) << c.token;
    EXPECT_TRUE(Same(entry.BaseLevelMinRange, c.entry.BaseLevelMinRange)) << c.token;
    EXPECT_TRUE(Same(entry.BaseLevelMaxRange, c.entry.BaseLevelMaxRange)) << c.token;
  }
}

TEST(sim_console_input_test, bad_entry_tokens_are_refused_naming_them) {
  // 1e39 is a valid number but lies beyond the largest finite float, about 3.4e38. It is refused
  // and not turned into infinity, although the word inf is accepted.
  const char* bad[] = {
      "x",   "",     "1:2",   "1:2:3:4", "1::3", ":1:2", "1:2:",   "1:2:x",
      "5,5", "1e39", "-1e39", "0x10",    "30x",  "++1",  "1 :2:3",
  };
  for (const char* token : bad) {
    const auto error = ErrorOf([&] { sim::ParseEntryToken(token); });
    // The fatal assertion ends the test before the next line dereferences an empty optional.
    ASSERT_TRUE(error.has_value()) << token;
    // The whole token must appear in quotes, not just its faulty part: for 1:2:x the message has
    // to contain '1:2:x'.
    EXPECT_NE(error->find(std::string("'") + token + "'"), std::string::npos) << *error;
  }
}

TEST(sim_console_input_test, lines_must_be_text_within_the_cap) {
  EXPECT_NO_THROW(sim::CheckConsoleLine("roll 5\t1:2:3"));
  EXPECT_NO_THROW(sim::CheckConsoleLine("say caf\xC3\xA9"));
  EXPECT_NO_THROW(sim::CheckConsoleLine(std::string(sim::kMaxLineBytes, 'a')));
  // The first string needs its explicit length of 7, since construction from the bare literal
  // would stop at the NUL and leave the valid text roll. Among the others, a lone E9 byte starts a
  // UTF-8 sequence that is not finished, and C0 AF is an overlong encoding, which UTF-8 forbids.
  const std::string bad[] = {
      std::string("roll\0 5", 7),
      "roll \x01",
      "roll \x7F",
      "roll \x1B[31m",
      "caf\xE9",
      "\xC0\xAF",
      std::string(sim::kMaxLineBytes + 1, 'a'),
  };
  for (const std::string& line : bad) EXPECT_THROW(sim::CheckConsoleLine(line), ConsoleError);
  // Columns count from 1, so the control byte after ab is at column 3.
  EXPECT_NE(ErrorOf([] { sim::CheckConsoleLine("ab\x01"); })->find("0x01 at column 3"),
            std::string::npos);
}

TEST(sim_console_input_test, reading_lines_strips_line_ends_and_caps_long_lines) {
  const std::string overlong(sim::kMaxLineBytes + 10, 'x');
  const std::string exact(sim::kMaxLineBytes, 'y');
  // One stream feeds all the steps, so each read must leave it exactly at the start of the next
  // line. After the overlong line its last 10 bytes have to be discarded, or they would come back
  // as a line of their own. The exact line ends in CR LF to show that the CR does not count
  // towards the cap.
  std::istringstream in("one\r\ntwo\n\n" + overlong + "\n" + exact + "\r\nlast");
  std::string line;
  struct Step {
    sim::LineRead read;
    std::string line;
  };
  const Step steps[] = {
      {sim::LineRead::kLine, "one"},
      {sim::LineRead::kLine, "two"},
      {sim::LineRead::kLine, ""},
      {sim::LineRead::kOverlong, overlong.substr(0, sim::kMaxLineBytes)},
      {sim::LineRead::kLine, exact},
      {sim::LineRead::kLine, "last"},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(sim::ReadConsoleLine(in, line), step.read);
    EXPECT_EQ(line, step.line);
  }
  // The final line has no newline and is still delivered as a line; the end is reported by the
  // read after it.
  EXPECT_EQ(sim::ReadConsoleLine(in, line), sim::LineRead::kEnd);
}

}  // namespace
