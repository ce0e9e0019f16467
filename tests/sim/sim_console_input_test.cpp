// Console input: words, spawn counts and line checks, good and bad.
#include "sim/console/console_input.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

#include "support/input_error.h"

namespace {

using qm_test::InputErrorOf;

TEST(sim_console_input_test, words_split_on_runs_of_blanks) {
  using Words = std::vector<std::string_view>;
  EXPECT_EQ(sim::SplitWords(""), Words{});
  EXPECT_EQ(sim::SplitWords(" \t "), Words{});
  EXPECT_EQ(sim::SplitWords("roll"), Words{"roll"});
  // Tabs and spaces mix freely and colons don't split a word. The extra parentheses keep the macro
  // from taking the commas in the braces as argument separators.
  EXPECT_EQ(sim::SplitWords("\troll  5 \t 1:2:3 "), (Words{"roll", "5", "1:2:3"}));
  // The blanks right after the first word go, but the double blank inside the rest is kept.
  EXPECT_EQ(sim::RestAfterFirstWord("noplayer   Quillomarvence.Reload  x"),
            "Quillomarvence.Reload  x");
  EXPECT_EQ(sim::RestAfterFirstWord("  noplayer  "), "");
}

TEST(sim_console_input_test, spawn_counts_run_from_one_to_the_cap) {
  struct Case {
    const char* token;
    // Empty means that the token must be refused with an InputError.
    std::optional<std::int32_t> count;
  };
  // Both edges are tried from each side: 1 and 0, 10000000 and 10000001. 99999999999 doesn't fit
  // in 32 bits, so it must be refused rather than wrapped into range.
  const Case cases[] = {
      {"1", 1},         {"10000000", 10000000}, {"+3", 3},   {"0", {}},   {"-1", {}},
      {"10000001", {}}, {"99999999999", {}},    {"1.5", {}}, {"ten", {}}, {"", {}},
  };
  for (const Case& c : cases) {
    if (c.count) {
      EXPECT_EQ(sim::ParseSpawnCount(c.token), *c.count) << c.token;
    } else {
      EXPECT_THROW(sim::ParseSpawnCount(c.token), sim::InputError) << c.token;
    }
  }
}

TEST(sim_console_input_test, lines_must_be_text_within_the_cap) {
  EXPECT_NO_THROW(sim::CheckConsoleLine("roll 5\t1:2:3"));
  EXPECT_NO_THROW(sim::CheckConsoleLine("say caf\xC3\xA9"));
  EXPECT_NO_THROW(sim::CheckConsoleLine(std::string(sim::kMaxLineBytes, 'a')));
  const std::string bad[] = {
      std::string("roll\0 5", 7),
      "roll \x01",
      "roll \x7F",
      "roll \x1B[31m",
      "caf\xE9",
      "\xC0\xAF",
      std::string(sim::kMaxLineBytes + 1, 'a'),
  };
  for (const std::string& line : bad) EXPECT_THROW(sim::CheckConsoleLine(line), sim::InputError);
  // Columns count from 1, so the byte after "ab" is at column 3.
  EXPECT_NE(InputErrorOf([] { sim::CheckConsoleLine("ab\x01"); })->find("0x01 at column 3"),
            std::string::npos);
}

// Every column is checked, the first and the last as well, and the error names the column.
TEST(sim_console_input_test, a_control_byte_in_the_first_or_last_column_is_refused) {
  const struct {
    std::string line;
    const char* named;
  } cases[] = {
      {"\x01roll 5", "0x01 at column 1"},
      {"\x7Froll 5", "0x7f at column 1"},
      {std::string("\0roll", 5), "0x00 at column 1"},
      {"\x1B", "0x1b at column 1"},
      {"roll 5\x02", "0x02 at column 7"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> error = InputErrorOf([&] { sim::CheckConsoleLine(c.line); });
    ASSERT_TRUE(error.has_value()) << c.named;
    EXPECT_NE(error->find(c.named), std::string::npos) << *error;
  }
}

TEST(sim_console_input_test, reading_lines_strips_line_ends_and_caps_long_lines) {
  const std::string overlong(sim::kMaxLineBytes + 10, 'x');
  const std::string exact(sim::kMaxLineBytes, 'y');
  // One stream holds every case: CR LF, bare LF, an empty line, a line over the cap, one exactly
  // at it, and a last line with no line end. The CR after the exact line must not count towards
  // the cap.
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
    // The same string is reused for each read, so the empty line also proves that the previous
    // "two" is cleared.
    EXPECT_EQ(sim::ReadConsoleLine(in, line), step.read);
    EXPECT_EQ(line, step.line);
  }
  EXPECT_EQ(sim::ReadConsoleLine(in, line), sim::LineRead::kEnd);
}

}  // namespace
