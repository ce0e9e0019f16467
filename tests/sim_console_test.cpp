// The console in-process: built-ins, dispatch to registered commands, errors, chat and spawn output.
#include "sim/console/console.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>

#include "host/ark_api.h"
#include "sim/console/console_input.h"
#include "sim/game/creature.h"
#include "sim/game/fmemory.h"
#include "sim/game/game_text.h"
#include "sim/host/rand_state.h"
#include "sim/host/commands.h"
#include "support/test_host.h"

namespace {

// Sends a chat line to the issuing controller, as a plugin's command would.
void Answer(APlayerController* controller, FString* line, bool) {
  if (controller == nullptr) return;
  sim::ScopedFString text("you said: " + sim::Utf16ToUtf8(sim::FStringView(*line)));
  sim::ClientServerChatDirectMessage(static_cast<AShooterPlayerController*>(controller), text.get(),
                                     {0, 1, 0, 1}, false);
}

Game::GetRandomBaseLevelFn original_roll = nullptr;

// Raises every level below 5 to 100.
int RaiseLow(APrimalDinoCharacter* dino, float value) {
  const int level = original_roll(dino, value);
  return level < 5 ? 100 : level;
}

// A broken plugin's detour.
int Throws(APrimalDinoCharacter*, float) { throw std::runtime_error("detour failed"); }
int ThrowsInt(APrimalDinoCharacter*, float) { throw 7; }

class sim_console_test : public testing::Test {
 protected:
  qm_test::TestHost host_;

  // Output of one line, and whether the console keeps running.
  std::string Run(std::string_view line, bool* keep_running = nullptr) {
    out_.str("");
    const bool keep = console_.Execute(line);
    if (keep_running != nullptr) *keep_running = keep;
    return out_.str();
  }

  std::ostringstream out_;
  sim::Console console_{host_, out_};
};

TEST_F(sim_console_test, built_ins_answer_in_one_line) {
  const struct {
    std::string line;
    std::string output;
  } cases[] = {
      {"roll 5", "level 5\n"},
      {"ROLL -7 1:1:30", "level -7\n"},
      {"roll 2147483647 nan inf -inf 0:0:0", "level 2147483647\n"},
      {"noplayer roll 3", "level 3\n"},
      {"", ""},
      {" \t ", ""},
      {"roll", "error: roll: missing <level> (usage: roll <level> [<v> ...])\n"},
      {"roll x", "error: roll: level 'x' is not a whole number\n"},
      {"roll 99999999999", "error: roll: level '99999999999' is out of range (-2147483648..2147483647)\n"},
      {"roll 5 1:2", "error: roll: entry '1:2' must be <upper> or <weight>:<lower>:<upper>\n"},
      {"spawn", "error: spawn: missing <count> (usage: spawn <count> [<v> ...])\n"},
      {"spawn -1", "error: spawn: count '-1' must be a whole number from 1 to 10000000\n"},
      {"spawn 99999999999", "error: spawn: count '99999999999' must be a whole number from 1 to 10000000\n"},
      {"spawn 10 abc", "error: spawn: entry 'abc': 'abc' is not a number\n"},
      {"noplayer", "error: noplayer: missing command\n"},
      {"plugins.load", "error: usage: plugins.load <Name>\n"},
      {"plugins.unload A B", "error: usage: plugins.unload <Name>\n"},
      {"plugins.unload Nothing", "error: plugins.unload: plugin Nothing is not loaded\n"},
      {"plugins.load ../x", "error: plugins.load: invalid plugin name '../x'\n"},
      {"hello world", "unknown command: hello world\n"},
      {"noplayer hello", "unknown command: noplayer hello\n"},
      {std::string("roll\0 5", 7), "error: line holds control byte 0x00 at column 5\n"},
      {"roll \xFF", "error: line is not valid UTF-8 text\n"},
      {"quit now", "error: quit takes no arguments\n"},
  };
  for (const auto& c : cases) {
    bool keep_running = false;
    EXPECT_EQ(Run(c.line, &keep_running), c.output) << c.line;
    EXPECT_TRUE(keep_running) << c.line;
  }
}

TEST_F(sim_console_test, quit_stops_in_any_case_and_with_no_player) {
  for (const char* line : {"quit", "QUIT", "  quit ", "noplayer quit"}) {
    bool keep_running = true;
    EXPECT_EQ(Run(line, &keep_running), "") << line;
    EXPECT_FALSE(keep_running) << line;
  }
}

TEST_F(sim_console_test, overlong_lines_are_refused) {
  EXPECT_EQ(Run(std::string(sim::kMaxLineBytes + 1, 'a')),
            "error: line too long (65537 bytes; at most 65536)\n");
}

TEST_F(sim_console_test, registered_commands_get_the_player_or_no_player) {
  sim::ScopedFString name("Test.Say");
  ArkApi::GetCommands().RegisterConsoleCommand(*name.get(), &Answer);
  const auto before = sim::GetFMemoryCounts();
  EXPECT_EQ(Run("test.say hi there"), "chat 0 1 0 1: you said: test.say hi there\n");
  EXPECT_EQ(Run("noplayer Test.Say hi"), "");
  EXPECT_EQ(sim::GetFMemoryCounts().live_allocations, before.live_allocations);
  // The console's player prints its lines and keeps no history.
  EXPECT_TRUE(console_.Player().chat_lines.empty());
}

TEST_F(sim_console_test, built_ins_come_before_registered_commands) {
  int calls = 0;
  sim::ScopedFString name("roll");
  ArkApi::GetCommands().RegisterConsoleCommand(*name.get(), [&](APlayerController*, FString*, bool) { ++calls; });
  EXPECT_EQ(Run("roll 4"), "level 4\n");
  EXPECT_EQ(calls, 0);
}

TEST_F(sim_console_test, roll_goes_through_the_hook) {
  ASSERT_TRUE(ArkApi::GetHooks().SetHook(sim::kGetRandomBaseLevelName, &RaiseLow, &original_roll));
  EXPECT_EQ(Run("roll 4"), "level 100\n");
  EXPECT_EQ(Run("roll 5"), "level 5\n");
}

TEST_F(sim_console_test, a_throwing_hook_fails_the_command_not_the_console) {
  ASSERT_TRUE(ArkApi::GetHooks().SetHook(sim::kGetRandomBaseLevelName, &Throws, &original_roll));
  EXPECT_EQ(Run("roll 4"), "error: detour failed\n");
  EXPECT_EQ(Run("spawn 3"), "error: detour failed\n");
  ASSERT_TRUE(ArkApi::GetHooks().DisableHook(sim::kGetRandomBaseLevelName, &Throws));
  ASSERT_TRUE(ArkApi::GetHooks().SetHook(sim::kGetRandomBaseLevelName, &ThrowsInt, &original_roll));
  EXPECT_EQ(Run("roll 4"), "error: the command failed with an exception of unknown type\n");
  ASSERT_TRUE(ArkApi::GetHooks().DisableHook(sim::kGetRandomBaseLevelName, &ThrowsInt));
  EXPECT_EQ(Run("roll 4"), "level 4\n");
}

TEST_F(sim_console_test, spawn_counts_what_a_hook_changed) {
  const std::vector<FDinoBaseLevelWeightEntry> entries{{1, 1, 10}};
  sim::ResetRand();
  const sim::SpawnResult plain = sim::Spawn(2000, entries);
  EXPECT_EQ(plain.changed, 0);
  EXPECT_EQ(plain.game_levels, plain.final_levels);

  ASSERT_TRUE(ArkApi::GetHooks().SetHook(sim::kGetRandomBaseLevelName, &RaiseLow, &original_roll));
  sim::ResetRand();
  const sim::SpawnResult hooked = sim::Spawn(2000, entries);
  EXPECT_EQ(hooked.game_levels, plain.game_levels);  // the hook draws nothing
  std::int64_t low = 0;
  for (std::size_t i = 0; i < plain.game_levels.size(); ++i) {
    const int game = plain.game_levels[i];
    EXPECT_EQ(hooked.final_levels[i], game < 5 ? 100 : game);
    low += game < 5;
  }
  EXPECT_EQ(hooked.changed, low);
  EXPECT_GT(low, 0);
}

TEST_F(sim_console_test, spawn_prints_a_summary_and_both_columns) {
  sim::SpawnResult result;
  result.game_levels = {1, 1, 2, 4};
  result.final_levels = {1, 3, 2, 4};
  result.changed = 1;
  EXPECT_EQ(sim::FormatSpawnResult(result),
            "spawn 4: min 1, max 4, mean 2.50, changed 1 (25.0%)\n"
            "level      game                                     final\n"
            "    1         2  ##############################         1  ###############\n"
            "    2         1  ###############                        1  ###############\n"
            "    3         0                                         1  ###############\n"
            "    4         1  ###############                        1  ###############\n");
  const std::string run = Run("spawn 50 1:1:100");
  EXPECT_TRUE(run.starts_with("spawn 50: min ")) << run;
  EXPECT_NE(run.find(", changed 0 (0.0%)\n"), std::string::npos) << run;
}

TEST_F(sim_console_test, chat_lines_show_shortest_floats_and_escape_controls) {
  sim::ChatLine line;
  line.color = {0, 1, 0, 1};
  line.text = "Reloaded config";
  EXPECT_EQ(sim::FormatChatLine(line, false), "chat 0 1 0 1: Reloaded config");
  line.color = {0.1f, 0.21586053f, 1e-7f, -0.5f};
  line.text = "two\nlines\x1b";
  EXPECT_EQ(sim::FormatChatLine(line, false), "chat 0.1 0.21586053 1e-07 -0.5: two\\nlines\\x1b");
  line.color = {1, 0, 0, 1};
  line.text = "red";
  EXPECT_EQ(sim::FormatChatLine(line, true), "\x1b[38;2;255;0;0mchat 1 0 0 1: red\x1b[0m");
}

TEST_F(sim_console_test, linear_channels_encode_to_srgb_bytes) {
  const struct {
    float linear;
    int srgb;
  } cases[] = {
      {0, 0}, {1, 255}, {0.2158605f, 128}, {0.0030352698f, 10}, {-1, 0}, {2, 255},
      {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 255},
  };
  for (const auto& c : cases) EXPECT_EQ(sim::LinearToSrgb8(c.linear), c.srgb) << c.linear;
}

}  // namespace
