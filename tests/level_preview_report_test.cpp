// level-preview's text: exact shares and means rounded once, and the whole report of a creature.
#include "tools/level_preview/preview/report.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "sim/tokens/tokens.h"
#include "tools/level_preview/preview/distribution.h"

namespace level_preview {
namespace {

// The share cases below fix kAll at 2^60: a count of 2^51 has to read as 0.1953125%, which is one
// part in 512.
constexpr std::uint64_t kAll = kCombinations;
constexpr std::uint64_t kOneDraw = kAll / 32768;
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

// The level is widened before the multiplication. In 64 bits it would be converted to unsigned,
// turning -3 into a huge number, and the largest sums here, about 2^31 times 2^60, would not fit.
Int128 Sum(std::int64_t level, std::uint64_t count) { return static_cast<Int128>(level) * count; }

// The tokens are parsed once and the same entries go to the calculation and to the writer, so the
// "entries:" line names exactly what the shares were computed from. Default options print the
// table and no "at level" line.
std::string Report(const Quillomarvence::LevelParameterSet& params,
                   std::vector<std::string_view> tokens, const ReportOptions& options = {}) {
  const std::vector<FDinoBaseLevelWeightEntry> entries = sim::ParseEntryTokens(tokens);
  std::ostringstream out;
  WriteReport(out, ComputeDistribution(entries, params), params, entries, options);
  return out.str();
}

TEST(level_preview_report_test, shares_and_means_are_rounded_from_the_exact_value) {
  // Zero and the smallest count must stay apart: 0 prints as plain zeros, while 1 in 2^60 would
  // round to the same digits and so gets a "<" form.
  const struct {
    std::uint64_t count;
    int decimals;
    const char* text;
  } shares[] = {
      {0, 6, "0.000000"},
      {kAll, 6, "100.000000"},
      {kOneDraw, 6, "0.003052"},                // 0.0030517578125
      {std::uint64_t{1} << 51, 6, "0.195313"},  // 0.1953125: a half rounds up
      {std::uint64_t{1} << 51, 2, "0.20"},
      {1, 6, "<0.000001"},  // listed levels never read as impossible
      {kAll / 3, 0, "33"},
  };
  for (const auto& s : shares) EXPECT_EQ(FormatShare(s.count, s.decimals), s.text) << s.count;

  // A level_sum is levels times counts, not yet divided by kAll: level -3 on half of the
  // combinations gives -1.5. The bare -1 is a mean of -1 / 2^60, which rounds to zero and has to
  // lose its sign.
  const struct {
    Int128 level_sum;
    int decimals;
    const char* text;
  } means[] = {
      {Sum(-3, kAll / 2), 6, "-1.500000"},
      {-1, 6, "0.000000"},  // no "-0"
      {Sum(kMax32, kAll), 6, "2147483647.000000"},
      {Sum(kMin32, kAll), 2, "-2147483648.00"},
      {Sum(1, kAll / 8), 2, "0.13"},  // 0.125: halves away from zero
  };
  for (const auto& m : means) EXPECT_EQ(FormatMean(m.level_sum, m.decimals), m.text) << m.text;
}

TEST(level_preview_report_test, report_lists_levels_shares_raised_and_means) {
  const ReportOptions table;
  // The share at or above a level is added up before it is rounded: 10922 + 10923 = 21845 parts of
  // 32768 print as 66.665649, while adding the two printed rows would give 66.665650.
  const ReportOptions at_11{true, 11};
  // Level 0 is a level like others, not a sign for "none given", so its line has to appear even
  // without the table.
  const ReportOptions summary_at_0{false, 0};
  // The thirds are uneven because 32768 is not a multiple of 3: levels 10 and 12 get 10923 parts
  // each (33.334351%), level 11 gets 10922 (33.331299%). The spread is symmetric, so the mean is
  // still exactly 11.
  const struct {
    Quillomarvence::LevelParameterSet params;
    std::vector<std::string_view> tokens;
    ReportOptions options;
    const char* text;
  } cases[] = {
      {{1.0f, 10, 12},
       {"1:7:7"},
       table,
       "parameters: Chance 1, MinLevel 10, MaxLevel 12\n"
       "entries: 1:7:7\n"
       "before: the stand-in game's roll model, not a measurement of the real game\n"
       "\n"
       "level    before (%)     after (%)\n"
       "    7    100.000000      0.000000\n"
       "   10      0.000000     33.334351\n"
       "   11      0.000000     33.331299\n"
       "   12      0.000000     33.334351\n"
       "\n"
       "raised by the plugin: 100.000000% of creatures\n"
       "mean level: 7.000000 before, 11.000000 after\n"},
      {{0.0f, 30, 150},
       {},
       table,
       "parameters: Chance 0, MinLevel 30, MaxLevel 150\n"
       "entries: none (the game rolls level 1)\n"
       "before: the stand-in game's roll model, not a measurement of the real game\n"
       "\n"
       "level    before (%)     after (%)\n"
       "    1    100.000000    100.000000\n"
       "\n"
       "raised by the plugin: 0.000000% of creatures\n"
       "mean level: 1.000000 before, 1.000000 after\n"},
      // A level wider than the column's title widens the column.
      {{0.5f, -2000000, 150},
       {"2:-1000000:-1000000", "0:5:5"},
       table,
       "parameters: Chance 0.5, MinLevel -2000000, MaxLevel 150\n"
       "entries: 2:-1000000:-1000000 0:5:5\n"
       "before: the stand-in game's roll model, not a measurement of the real game\n"
       "\n"
       "   level    before (%)     after (%)\n"
       "-1000000    100.000000    100.000000\n"
       "\n"
       "raised by the plugin: 0.000000% of creatures\n"
       "mean level: -1000000.000000 before, -1000000.000000 after\n"},
      // The share at or above a level, with and without the table.
      {{1.0f, 10, 12},
       {"1:7:7"},
       at_11,
       "parameters: Chance 1, MinLevel 10, MaxLevel 12\n"
       "entries: 1:7:7\n"
       "before: the stand-in game's roll model, not a measurement of the real game\n"
       "\n"
       "level    before (%)     after (%)\n"
       "    7    100.000000      0.000000\n"
       "   10      0.000000     33.334351\n"
       "   11      0.000000     33.331299\n"
       "   12      0.000000     33.334351\n"
       "\n"
       "raised by the plugin: 100.000000% of creatures\n"
       "mean level: 7.000000 before, 11.000000 after\n"
       "at level 11 or above: 0.000000% before, 66.665649% after\n"},
      {{1.0f, 10, 12},
       {"1:7:7"},
       summary_at_0,
       "parameters: Chance 1, MinLevel 10, MaxLevel 12\n"
       "entries: 1:7:7\n"
       "before: the stand-in game's roll model, not a measurement of the real game\n"
       "\n"
       "raised by the plugin: 100.000000% of creatures\n"
       "mean level: 7.000000 before, 11.000000 after\n"
       "at level 0 or above: 100.000000% before, 100.000000% after\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Report(c.params, c.tokens, c.options), c.text);
}

// A table far longer than the buffer the report goes through, against one built row by row.
TEST(level_preview_report_test, long_report_is_written_whole_and_in_order) {
  const Quillomarvence::LevelParameterSet params{0.5f, 30, 150};
  // The short token "5" is written out in the header as 1:1:5.
  const std::vector<FDinoBaseLevelWeightEntry> entries =
      sim::ParseEntryTokens({"2:-99999:99999", "5"});
  const Distribution d = ComputeDistribution(entries, params);
  // A short table would prove nothing about buffering, so the test stops here. At 35 bytes a row,
  // 30,000 rows pass one million bytes.
  ASSERT_GT(d.rows.size(), 30'000u);
  std::string expected =
      "parameters: Chance 0.5, MinLevel 30, MaxLevel 150\nentries: 2:-99999:99999 1:1:5\n";
  expected += "before: the stand-in game's roll model, not a measurement of the real game\n\n";
  // Six is the width of the widest levels, -99999 to -10000. Changing the range above may change
  // this width, here and in the rows.
  expected += fmt::format("{:>6}  {:>12}  {:>12}\n", "level", "before (%)", "after (%)");
  // The cells come from the report's own formatters, so this catches rows lost, repeated or moved,
  // not wrong digits; the cases above pin those.
  for (const LevelRow& row : d.rows) {
    expected += fmt::format("{:>6}  {:>12}  {:>12}\n", row.level, FormatShare(row.before),
                            FormatShare(row.after));
  }
  expected += fmt::format(
      "\nraised by the plugin: {}% of creatures\nmean level: {} before, {} after\n",
      FormatShare(d.raised), FormatMean(d.level_sum_before), FormatMean(d.level_sum_after));
  std::ostringstream out;
  WriteReport(out, d, params, entries);
  EXPECT_EQ(out.str(), expected);
}

}  // namespace
}  // namespace level_preview
