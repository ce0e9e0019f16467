// level-preview: exact distributions on hand-checked creatures, its text and pictures, its error
// lines against the plugin's, and agreement with server-sim's spawn within sampling error.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sim/console/console_input.h"
#include "support/server_process.h"
#include "tools/level_preview/cli.h"
#include "tools/level_preview/distribution.h"
#include "tools/level_preview/plot.h"
#include "tools/level_preview/report.h"

namespace level_preview {

void PrintTo(const LevelRow& row, std::ostream* out) {
  *out << "{level " << row.level << ", before " << row.before << ", after " << row.after << "}";
}
void PrintTo(const LevelCount& count, std::ostream* out) {
  *out << "{level " << count.level << ", count " << count.count << "}";
}

namespace {

// The font caches of the pictures drawn here are freed once every test is done.
class DrawingCaches : public testing::Environment {
 public:
  void TearDown() override { ReleaseDrawingCaches(); }
};
testing::Environment* const kDrawingCaches = testing::AddGlobalTestEnvironment(new DrawingCaches);

using Quillomarvence::LevelParameterSet;
using qm_test::ServerFolder;

constexpr std::uint64_t kAll = kCombinations;
// One value of one of the plugin's draws, out of all combinations.
constexpr std::uint64_t kOneDraw = kAll / 32768;
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

std::vector<FDinoBaseLevelWeightEntry> Entries(const std::vector<std::string>& tokens) {
  return sim::ParseEntryTokens(std::vector<std::string_view>(tokens.begin(), tokens.end()));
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
        // Upper bound 1.9: the game rolls 1, EntryCeiling is 1, so hi = 1 and every raise is MinLevel.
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
    [](const testing::TestParamInfo<ExactCase>& info) { return info.param.name; });

TEST(level_preview_test, game_roll_counts_group_pick_draws_by_entry) {
  // Four equal weights: 8192 pick draws each; "1:1:4" gives each of 1..4 8192 level draws.
  const std::vector<LevelCount> counts = GameRollCounts(Entries({"1:1:4", "1:1:1", "1:3:3", "1:9:9"}));
  const std::uint64_t q = kDrawPairs / 4;
  const std::vector<LevelCount> expected{{1, q + q / 4}, {2, q / 4}, {3, q + q / 4}, {4, q / 4}, {9, q}};
  EXPECT_EQ(counts, expected);
}

// Odd parameters still account for every combination exactly once.
TEST(level_preview_test, every_combination_is_counted_once_whatever_the_parameters) {
  const struct {
    std::vector<std::string> tokens;
    LevelParameterSet params;
  } cases[] = {
      {{"30", "2:10:60"}, {0.5f, 30, 150}},
      {{"30"}, {0.5f, 100, 20}},                      // MaxLevel below MinLevel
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
    EXPECT_TRUE(before == Int128{kAll}) << c.tokens.front();
    EXPECT_TRUE(after == Int128{kAll}) << c.tokens.front();
    EXPECT_LE(d.raised, below) << c.tokens.front();
  }
}

// With MinLevel 1 and MaxLevel INT32_MAX the range is 2^31 - 1, which is 2^31 as a float: a second
// draw of 32767 then truncates to INT32_MIN and the sum wraps to 1 - 2^31. The game rolls that very
// level for 51 of its 32768 level draws (641 levels from -2^31), and for those rolls the "raise"
// changes nothing.
TEST(level_preview_test, a_raise_that_wraps_onto_the_rolled_level_is_no_change) {
  const Distribution d = ComputeDistribution(Entries({"1:-2147483647:-2147483000"}), {1.0f, 1, kMax32});
  EXPECT_EQ(d.raised, kAll - 51 * kDrawPairs);
}

TEST(level_preview_test, nan_chance_raises_nothing) {
  const Distribution d = ComputeDistribution(Entries({"20"}), {std::nanf(""), 30, 150});
  EXPECT_EQ(d.raised, 0u);
  for (const LevelRow& row : d.rows) EXPECT_EQ(row.before, row.after) << row.level;
}

TEST(level_preview_test, shares_and_means_are_rounded_from_the_exact_value) {
  const struct {
    std::uint64_t count;
    int decimals;
    const char* text;
  } shares[] = {
      {0, 6, "0.000000"},
      {kAll, 6, "100.000000"},
      {kOneDraw, 6, "0.003052"},                  // 0.0030517578125
      {std::uint64_t{1} << 51, 6, "0.195313"},    // 0.1953125: a half rounds up
      {std::uint64_t{1} << 51, 2, "0.20"},
      {1, 6, "<0.000001"},                        // listed levels never read as impossible
      {kAll / 3, 0, "33"},
  };
  for (const auto& s : shares) EXPECT_EQ(FormatShare(s.count, s.decimals), s.text) << s.count;

  EXPECT_EQ(FormatMean(Sum(-3, kAll / 2)), "-1.500000");
  EXPECT_EQ(FormatMean(-1), "0.000000");
  EXPECT_EQ(FormatMean(Sum(kMax32, kAll)), "2147483647.000000");
  EXPECT_EQ(FormatMean(Sum(kMin32, kAll), 2), "-2147483648.00");
  EXPECT_EQ(FormatMean(Sum(1, kAll / 8), 2), "0.13");  // 0.125
}

std::string WriteTemp(const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

struct PreviewRun {
  int status;
  std::string out;
  std::string err;
};

PreviewRun Preview(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunLevelPreview(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(level_preview_test, report_lists_levels_shares_raised_and_means) {
  const std::string config = WriteTemp("report.json", R"({"Chance": 1, "MinLevel": 10, "MaxLevel": 12})");
  const PreviewRun run = Preview({config, "1:7:7"});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "parameters: Chance 1, MinLevel 10, MaxLevel 12\n"
            "entries: 1:7:7\n"
            "\n"
            "level    before (%)     after (%)\n"
            "    7    100.000000      0.000000\n"
            "   10      0.000000     33.334351\n"
            "   11      0.000000     33.331299\n"
            "   12      0.000000     33.334351\n"
            "\n"
            "raised by the plugin: 100.000000% of creatures\n"
            "mean level: 7.000000 before, 11.000000 after\n");
}

TEST(level_preview_test, bad_arguments_and_tokens_exit_2_with_one_error_line) {
  const std::string config = WriteTemp("args.json", R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})");
  // Token errors read exactly as server-sim's console reports them.
  const auto token_error = [](const std::string& token) {
    try {
      sim::ParseEntryToken(token);
    } catch (const sim::ConsoleError& error) {
      return std::string(error.what());
    }
    return std::string("(accepted)");
  };
  const struct {
    std::vector<std::string> args;
    std::string first_line;
  } cases[] = {
      {{}, "level-preview: missing levels.json"},
      {{config, "--png"}, "level-preview: --png needs a FILE"},
      {{config, "--svg", "a.svg", "--svg", "b.svg"}, "level-preview: --svg given twice"},
      {{config, "--bogus"}, "level-preview: unknown option '--bogus'"},
      {{config, "abc"}, "level-preview: " + token_error("abc")},
      {{config, "30", "1:2"}, "level-preview: " + token_error("1:2")},
      {{config, "1e39"}, "level-preview: " + token_error("1e39")},
  };
  for (const auto& c : cases) {
    const PreviewRun run = Preview(c.args);
    EXPECT_EQ(run.status, kExitUsage) << c.first_line;
    EXPECT_EQ(run.out, "") << c.first_line;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_line);
  }
  // Numbers with one minus sign are entries, not options.
  EXPECT_EQ(Preview({config, "-inf", "-3", "1:-5:40"}).status, kExitOk);
}

// The error text the plugin gives for `bytes` as its levels.json, as the host reports the failed
// load ("host: failed to load Quillomarvence: <text>"), and its own log line when it logged one.
struct PluginVerdict {
  std::string text;
  std::string logged;
};

PluginVerdict PluginErrorFor(const std::string* bytes) {
  ServerFolder folder;
  if (bytes) folder.write_config(*bytes);
  const auto run = folder.run("quit\n", {"--trace"});
  PluginVerdict verdict;
  const std::string prefix = "host: failed to load Quillomarvence: ";
  for (const std::string& line : run.out_lines()) {
    if (line.starts_with(prefix)) verdict.text = line.substr(prefix.size());
  }
  const std::regex logged(R"(\[Quillomarvence\]\[error\] (.*)\r)");
  std::smatch match;
  if (std::regex_search(run.err, match, logged)) verdict.logged = match[1];
  return verdict;
}

TEST(level_preview_test, bad_file_gets_the_plugins_own_error_text_and_exit_1) {
  const std::string cases[] = {
      "",                                          // empty: a parse error
      "{\"Chance\": 0.5,}",                        // trailing comma
      "{\"Chance\": 1e400, \"MinLevel\": 1, \"MaxLevel\": 2}",  // range error
      "[1, 2]",                                    // not an object
      "{\"Chance\": 0.5, \"MinLevel\": 30}",       // a key missing
      "{\"Chance\": \"high\", \"MinLevel\": 1, \"MaxLevel\": 2}",
  };
  for (const std::string& bytes : cases) {
    const PluginVerdict plugin = PluginErrorFor(&bytes);
    ASSERT_FALSE(plugin.text.empty()) << bytes;
    if (!plugin.logged.empty()) EXPECT_EQ(plugin.logged, plugin.text) << bytes;
    const std::string config = WriteTemp("bad.json", bytes);
    const PreviewRun run = Preview({config, "30"});
    EXPECT_EQ(run.status, kExitFailure) << bytes;
    EXPECT_EQ(run.out, "") << bytes;
    EXPECT_EQ(run.err, "level-preview: " + config + ": " + plugin.text + "\n") << bytes;
  }
}

TEST(level_preview_test, missing_file_fails_through_the_executable_as_the_plugin_does) {
  const PluginVerdict plugin = PluginErrorFor(nullptr);
  EXPECT_EQ(plugin.logged, "Can't open levels.json");
  const std::string missing = testing::TempDir() + "/no-such-dir/levels.json";
  const auto run = qm_test::RunProgram({QM_LEVEL_PREVIEW, missing, "30"}, "");
  EXPECT_EQ(run.exit_code, kExitFailure);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "level-preview: " + missing + ": " + plugin.logged + "\n");
}

TEST(level_preview_test, png_and_svg_are_written_at_the_plot_size) {
  const std::string config = WriteTemp("plot.json", R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})");
  const std::string png = testing::TempDir() + "/preview.png";
  const std::string svg = testing::TempDir() + "/preview.svg";
  std::filesystem::remove(png);
  std::filesystem::remove(svg);
  const PreviewRun run = Preview({config, "3:1:10", "1:20:40", "--png", png, "--svg", svg});
  ASSERT_EQ(run.status, kExitOk) << run.err;

  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(image), kPlotWidth);
  EXPECT_EQ(cairo_image_surface_get_height(image), kPlotHeight);
  cairo_surface_destroy(image);

  std::ifstream in(svg);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<svg"), std::string::npos);
  EXPECT_NE(text.find("</svg>"), std::string::npos);
}

TEST(level_preview_test, unwritable_picture_is_an_error_naming_the_file) {
  const std::string config = WriteTemp("plot2.json", R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})");
  const std::string png = testing::TempDir() + "/no-such-dir/preview.png";
  const PreviewRun run = Preview({config, "30", "--png", png});
  EXPECT_EQ(run.status, kExitFailure);
  EXPECT_TRUE(run.err.starts_with("level-preview: cannot write " + png + ": ")) << run.err;
}

TEST(level_preview_test, histogram_bins_start_at_min_level_and_keep_every_count) {
  const Distribution d = ComputeDistribution(Entries({"30"}), {0.5f, 30, 150});
  const Histogram h = MakeHistogram(d, 80, 30);
  EXPECT_EQ(h.width, 2);
  ASSERT_FALSE(h.bins.empty());
  EXPECT_EQ(h.bins.front().first, 0);
  EXPECT_EQ(h.bins.front().covered, 1);  // level 0 lies outside the levels' range
  EXPECT_EQ(h.bins.back().last, 151);
  EXPECT_EQ(h.bins.back().covered, 1);
  EXPECT_LE(h.bins.size(), 80u);
  std::uint64_t before = 0;
  std::uint64_t after = 0;
  bool starts_at_min = false;
  for (std::size_t i = 0; i < h.bins.size(); ++i) {
    EXPECT_EQ(h.bins[i].last - h.bins[i].first + 1, h.width);
    if (i > 0) EXPECT_EQ(h.bins[i].first, h.bins[i - 1].last + 1);
    starts_at_min |= h.bins[i].first == 30;
    before += h.bins[i].before;
    after += h.bins[i].after;
  }
  EXPECT_TRUE(starts_at_min);
  EXPECT_EQ(before, kAll);
  EXPECT_EQ(after, kAll);

  EXPECT_EQ(MakeHistogram(d, 200).width, 1);
  // A range as wide as int32 still fits the bins asked for.
  const Distribution wide = ComputeDistribution(Entries({"1:-2e9:2e9"}), {0.0f, 1, 30});
  const Histogram w = MakeHistogram(wide, 80, 1);
  EXPECT_LE(w.bins.size(), 80u);
  EXPECT_EQ(w.width, 100'000'000);
}

// One spawn's output from server-sim: the summary and the histogram rows.
struct SpawnRow {
  std::int64_t first;
  std::int64_t last;
  std::int64_t before;
  std::int64_t after;
};
struct SpawnOutput {
  std::int64_t count = 0;
  double mean = 0.0;
  std::int64_t raised = 0;
  std::vector<SpawnRow> rows;
};

// Splits server-sim's output into its spawns. A summary line "spawn N: levels .. before, .. after;
// mean .. before, M after; raised R (..%)" is followed by a header and rows "<level>" or
// "<first>..<last>", the count before and its bar, the count after and its bar, and (when any
// creature was raised) the raised count and its bar.
std::vector<SpawnOutput> ParseSpawns(const std::vector<std::string>& lines) {
  std::vector<SpawnOutput> spawns;
  const std::regex summary(R"(^spawn (\d+): levels .* after; mean \S+ before, (-?[0-9.]+) after; raised (\d+) )");
  const std::regex label(R"((-?\d+)(?:\.\.(-?\d+))?)");
  for (const std::string& line : lines) {
    std::smatch match;
    if (std::regex_search(line, match, summary)) {
      spawns.push_back({std::stoll(match[1]), std::stod(match[2]), std::stoll(match[3]), {}});
      continue;
    }
    if (spawns.empty()) continue;
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) {
      if (word.find_first_not_of("#+") != std::string::npos) fields.push_back(word);
    }
    // The header and the scale line have no level label.
    if (fields.size() < 3 || fields.size() > 4 || !std::regex_match(fields[0], match, label)) continue;
    const std::int64_t first = std::stoll(match[1]);
    const std::int64_t last = match[2].matched ? std::stoll(match[2]) : first;
    spawns.back().rows.push_back({first, last, std::stoll(fields[1]), std::stoll(fields[2])});
  }
  return spawns;
}

// Sampled count against the exact probability: within 5 binomial standard deviations, plus a
// slack of 3 for the discreteness of small counts; an impossible outcome must never be seen.
void ExpectWithinSampling(std::int64_t observed, long double p, std::int64_t n, const std::string& what) {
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

void ExpectSpawnAgrees(const SpawnOutput& spawn, const Distribution& exact, const std::string& creature) {
  const std::int64_t n = spawn.count;
  ASSERT_FALSE(spawn.rows.empty()) << creature;
  std::int64_t before_total = 0;
  std::int64_t after_total = 0;
  for (const SpawnRow& row : spawn.rows) {
    std::uint64_t before = 0;
    std::uint64_t after = 0;
    for (const LevelRow& level : exact.rows) {
      if (level.level >= row.first && level.level <= row.last) {
        before += level.before;
        after += level.after;
      }
    }
    const std::string where =
        creature + " levels " + std::to_string(row.first) + ".." + std::to_string(row.last);
    ExpectWithinSampling(row.before, Share(before), n, where + " before");
    ExpectWithinSampling(row.after, Share(after), n, where + " after");
    before_total += row.before;
    after_total += row.after;
  }
  EXPECT_EQ(before_total, n) << creature;
  EXPECT_EQ(after_total, n) << creature;
  ExpectWithinSampling(spawn.raised, Share(exact.raised), n, creature + " raised");

  // The mean within 5 standard errors, plus the 0.005 of its two printed decimals.
  long double mean = 0;
  long double square = 0;
  for (const LevelRow& level : exact.rows) {
    mean += Share(level.after) * level.level;
    square += Share(level.after) * level.level * level.level;
  }
  const long double error = std::sqrt((square - mean * mean) / static_cast<long double>(n));
  EXPECT_LE(std::fabs(spawn.mean - mean), 5 * error + 0.005L)
      << creature << ": spawn mean " << spawn.mean << ", exact " << static_cast<double>(mean);
}

TEST(level_preview_test, exact_distribution_agrees_with_a_large_server_sim_spawn) {
  const std::string config = R"({"Chance": 0.7, "MinLevel": 8, "MaxLevel": 20})";
  const LevelParameterSet params{0.7f, 8, 20};
  // Few levels (server-sim prints one row per level), then a wide creature whose entries reach
  // above MaxLevel (rows of several levels).
  const std::vector<std::string> narrow{"3:1:5", "1:4:12", "2:15:16"};
  const std::vector<std::string> wide{"3:1:10", "2:5:25", "1:20:40", "0.5:60:90"};
  constexpr int kCount = 1'000'000;

  ServerFolder folder;
  folder.write_config(config);
  std::string input;
  for (const auto* creature : {&narrow, &wide}) {
    input += "spawn " + std::to_string(kCount);
    for (const std::string& token : *creature) input += " " + token;
    input += "\n";
  }
  const auto run = folder.run(input + "quit\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<SpawnOutput> spawns = ParseSpawns(run.out_lines());
  ASSERT_EQ(spawns.size(), 2u) << run.out;

  EXPECT_EQ(spawns[0].count, kCount);
  EXPECT_EQ(spawns[0].rows.front().first, spawns[0].rows.front().last) << "one row per level expected";
  ExpectSpawnAgrees(spawns[0], ComputeDistribution(Entries(narrow), params), "narrow");
  EXPECT_EQ(spawns[1].count, kCount);
  ExpectSpawnAgrees(spawns[1], ComputeDistribution(Entries(wide), params), "wide");
}

}  // namespace
}  // namespace level_preview
