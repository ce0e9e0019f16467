// The console commands: the parameter line, and the reload's answers, log lines and values in
// force, also under rolls on another thread.
#include "admin/console_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "admin/chat.h"
#include "core/base_level_adjustment.h"
#include "core/base_level_hook.h"
#include "core/config_reader.h"
#include "core/level_parameters.h"
#include "core/plugin_log.h"
#include "sim/game/controller.h"
#include "sim/game/creature.h"
#include "support/recording_sink.h"
#include "support/server_process.h"
#include "support/test_host.h"

namespace Quillomarvence {
namespace {

namespace fs = std::filesystem;

TEST(console_commands_test, chance_in_general_notation) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::pair<float, const char*> cases[] = {
      {0.5f, "0.5"},
      {1.0f, "1"},
      {0.1f, "0.1"},
      {0.00001f, "1e-05"},
      {0.0001f, "0.0001"},
      {100000.0f, "100000"},
      {1234567.0f, "1.23457e+06"},
      {999999.5f, "1e+06"},
      {123456.7f, "123457"},
      {0.0f, "0"},
      {-5.0f, "-5"},
      {0.25f, "0.25"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {1e-30f, "1e-30"},
      {3.4028235e38f, "3.40282e+38"},
  };
  for (const auto& [chance, text] : cases) EXPECT_EQ(FormatChance(chance), text) << text;
}

TEST(console_commands_test, parameter_line_joins_the_three_values) {
  EXPECT_EQ(FormatParameterLine({0.5f, 30, 150}), "Chance 0.5; MinLevel 30; MaxLevel 150");
  EXPECT_EQ(FormatParameterLine({0.25f, -5, 2147483647}),
            "Chance 0.25; MinLevel -5; MaxLevel 2147483647");
  EXPECT_EQ(FormatParameterLine({1234567.0f, std::numeric_limits<std::int32_t>::min(), 0}),
            "Chance 1.23457e+06; MinLevel -2147483648; MaxLevel 0");
}

// ---- The reload in-process ----

constexpr LevelParameterSet kInForce{0.5f, 30, 150};

// Files a reload meets. The failing ones carry values that would show if any of them took effect.
const std::string kGoodFile = R"({"Chance": 0.25, "MinLevel": -5, "MaxLevel": 2147483647})";
const std::string kChanceThenString = R"({"Chance": 0, "MinLevel": "7", "MaxLevel": 7})";
const std::string kMinThenMissing = R"({"Chance": 0, "MinLevel": 7})";
const std::string kSyntaxError = R"({"Chance": 0, "MinLevel": 7, "MaxLevel": })";
const std::string kTooDeepFile = R"({"Chance": 0, "MinLevel": 7, "MaxLevel": 7, "Deep": )" +
                                 std::string(kMaxConfigDepth, '[') +
                                 std::string(kMaxConfigDepth, ']') + "}";

// A server folder whose path the host reports as its current directory, and the plugin's logger
// over a sink that records its lines.
class console_commands_reload_test : public testing::Test {
 protected:
  qm_test::TestHost host_;
  void SetUp() override {
    host_.SetCurrentDir(folder_.root().string());
    host_.log().SetSinks({sink_});
    CreatePluginLogger();
    LevelParameters.Store(kInForce);
  }
  void TearDown() override {
    PluginLog().reset();
    ConfigDocument = nullptr;
    GameGetRandomBaseLevel = nullptr;
    LevelParameters.Store(LevelParameterSet{});
  }

  // The text of each error line logged so far.
  std::vector<std::string> Logged() {
    std::vector<std::string> texts;
    constexpr std::string_view kTag = " [Quillomarvence][error] ";
    for (const std::string& line : sink_->lines()) {
      const std::size_t tag = line.find(kTag);
      EXPECT_TRUE(tag != std::string::npos && line.ends_with("\r\n")) << line;
      if (tag != std::string::npos)
        texts.push_back(line.substr(tag + kTag.size(), line.size() - tag - kTag.size() - 2));
    }
    return texts;
  }

  qm_test::ServerFolder folder_{qm_test::ServerFolder::kConfigOnly};
  std::shared_ptr<qm_test::RecordingSink> sink_ = std::make_shared<qm_test::RecordingSink>();
};

void ExpectValues(const LevelParameterSet& expected) {
  const LevelParameterSet actual = LevelParameters.Load();
  EXPECT_EQ(actual.Chance, expected.Chance);
  EXPECT_EQ(actual.MinLevel, expected.MinLevel);
  EXPECT_EQ(actual.MaxLevel, expected.MaxLevel);
}

// What ParseConfig says about `bytes`: the text a reload must log for them.
std::string ReadError(const std::string& bytes) {
  std::istringstream in(bytes);
  nlohmann::json document;
  try {
    ParseConfig(in, document);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(read)";
}

TEST_F(console_commands_reload_test, reload_answers_logs_once_and_changes_all_values_or_none) {
  struct ReloadCase {
    const char* name;
    std::optional<std::string> file;  // none: levels.json is missing
    std::string log;                  // the one error line's text; empty: nothing logged
  };
  const ReloadCase cases[] = {
      {"missing", std::nullopt, "Can't open levels.json"},
      {"syntax_error", kSyntaxError, ReadError(kSyntaxError)},
      {"too_large", std::string(kMaxConfigBytes + 1, ' '),
       "levels.json is larger than 1048576 bytes"},
      {"too_deep", kTooDeepFile, "levels.json nests deeper than 512 levels"},
      // Read, parsed, but not applicable: the fields before the failing key stay as they were.
      {"chance_then_a_string", kChanceThenString,
       "[json.exception.type_error.302] type must be number, but is string"},
      {"min_then_a_missing_max", kMinThenMissing,
       "[json.exception.type_error.302] type must be number, but is null"},
  };
  for (const ReloadCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file) {
      folder_.write_config(*c.file);
    } else {
      folder_.remove_config();
    }
    AShooterPlayerController player;
    const std::size_t logged_before = Logged().size();
    ReloadConfigCommand(&player, nullptr, false);
    ASSERT_EQ(player.chat_lines.size(), 1u);
    EXPECT_EQ(player.chat_lines[0].text, "Failed to reload config");
    const FLinearColor red = ToLinearColor(kRed);
    const FLinearColor& color = player.chat_lines[0].color;
    EXPECT_TRUE(color.R == red.R && color.G == red.G && color.B == red.B && color.A == red.A);
    const std::vector<std::string> logged = Logged();
    ASSERT_EQ(logged.size(), logged_before + 1);
    EXPECT_EQ(logged.back(), c.log);
    ExpectValues(kInForce);
  }

  folder_.write_config(kGoodFile);
  AShooterPlayerController player;
  ReloadConfigCommand(&player, nullptr, false);
  ASSERT_EQ(player.chat_lines.size(), 1u);
  EXPECT_EQ(player.chat_lines[0].text, "Reloaded config");
  EXPECT_EQ(player.chat_lines[0].color.G, ToLinearColor(kGreen).G);
  EXPECT_EQ(player.chat_lines[0].color.R, 0.0f);
  EXPECT_EQ(Logged().size(), std::size(cases));
  ExpectValues({0.25f, -5, 2147483647});
}

// The game's roll as the detour calls it: the level is the value passed through.
int RollThePassedValue(APrimalDinoCharacter* /*dino*/, float value) {
  return static_cast<int>(value);
}

// Every result the roll can give for `rolled` when each field holds any of the values in `sets`:
// the first draw decides only whether the level is raised, and the draws 0 and 32767 give both
// outcomes wherever both occur; the second draw runs over all its values.
std::set<int> PossibleLevels(int rolled, const std::vector<LevelParameterSet>& sets) {
  std::set<int> levels;
  for (const auto& a : sets) {
    for (const auto& b : sets) {
      for (const auto& c : sets) {
        const LevelParameterSet mixed{a.Chance, b.MinLevel, c.MaxLevel};
        for (const int first : {0, 32767}) {
          for (int second = 0; second <= 32767; ++second) {
            int draws[] = {first, second};
            std::size_t next = 0;
            levels.insert(AdjustBaseLevel(rolled, 0, mixed, [&] { return draws[next++]; }));
            if (next < 2) break;  // the second draw was not taken
          }
        }
      }
    }
  }
  return levels;
}

// One thread reloads good and bad files in turn while another rolls through the detour.
// No roll may see a value of a failed reload; every result is one the roll gives for some
// combination of the values the good files hold. Run under ThreadSanitizer as well.
TEST_F(console_commands_reload_test, reload_and_roll_on_two_threads) {
  constexpr LevelParameterSet kFileA{1.0f, 100, 100};
  constexpr LevelParameterSet kFileB{1.0f, 200, 300};
  constexpr std::size_t kRolls = 1'000'000;
  constexpr int kMinimumCycles = 20;
  const float kRolled[] = {0.0f, 150.0f};

  // Each file lies ready beside levels.json and replaces it in one step (link, then rename).
  const fs::path dir = folder_.plugin_dir();
  auto prepare = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  };
  const std::vector<fs::path> cycle{
      prepare("b.json", R"({"Chance": 1, "MinLevel": 200, "MaxLevel": 300})"),
      prepare("chance_then_string.json", kChanceThenString),
      prepare("syntax_error.json", kSyntaxError),
      prepare("a.json", R"({"Chance": 1, "MinLevel": 100, "MaxLevel": 100})"),
      prepare("min_then_missing.json", kMinThenMissing),
      prepare("too_deep.json", kTooDeepFile),
  };
  constexpr std::size_t kFailingPerCycle = 4;
  const fs::path next = dir / "levels.json.next";

  LevelParameters.Store(kFileA);
  GameGetRandomBaseLevel = &RollThePassedValue;
  const std::set<int> possible[] = {PossibleLevels(0, {kFileA, kFileB}),
                                    PossibleLevels(150, {kFileA, kFileB})};
  ASSERT_FALSE(possible[0].contains(0));  // a Chance of 0 from a failed reload would show

  std::atomic<bool> rolling_done{false};
  std::atomic<int> cycles{0};
  std::atomic<int> replace_failures{0};
  std::thread reloader([&] {
    while (!rolling_done.load()) {
      for (const fs::path& file : cycle) {
        std::error_code error;
        fs::create_hard_link(file, next, error);
        if (!error) fs::rename(next, folder_.config_path(), error);
        if (error) ++replace_failures;
        ReloadConfigCommand(nullptr, nullptr, false);
      }
      ++cycles;
    }
  });

  APrimalDinoCharacter dino;
  std::size_t rolls = 0;
  std::size_t impossible = 0;
  std::vector<int> first_impossible;
  bool saw_low = false;   // a level below 200 for a roll of 0: file A's MinLevel was in force
  bool saw_high = false;  // a level of 200 or more for a roll of 0: file B's
  for (; rolls < kRolls || cycles.load() < kMinimumCycles; ++rolls) {
    const std::size_t kind = rolls % 2;
    const int level = GetRandomBaseLevelDetour(&dino, kRolled[kind]);
    if (!possible[kind].contains(level)) {
      ++impossible;
      if (first_impossible.size() < 10) first_impossible.push_back(level);
    }
    if (kind == 0) {
      saw_low = saw_low || level < 200;
      saw_high = saw_high || level >= 200;
    }
  }
  rolling_done = true;
  reloader.join();

  EXPECT_EQ(impossible, 0u) << "of " << rolls
                            << " rolls; first levels: " << testing::PrintToString(first_impossible);
  EXPECT_TRUE(saw_low && saw_high) << "the rolls did not see both files in force";
  EXPECT_EQ(replace_failures.load(), 0);
  // Each failed reload logged exactly one line.
  EXPECT_EQ(Logged().size(), static_cast<std::size_t>(cycles.load()) * kFailingPerCycle);
}

}  // namespace
}  // namespace Quillomarvence
