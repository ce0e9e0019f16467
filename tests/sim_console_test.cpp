// The console in-process: built-ins, dispatch to registered commands, errors, chat and spawn
// output.
#include "sim/console/console.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/ark_api.h"
#include "sim/console/console_input.h"
#include "sim/game/creature.h"
#include "sim/game/fmemory.h"
#include "sim/game/game_text.h"
#include "sim/host/commands.h"
#include "sim/host/fstring_view.h"
#include "sim/host/rand_state.h"
#include "sim/host/shared_library.h"
#include "support/recording_sink.h"
#include "support/server_process.h"
#include "support/test_host.h"

namespace {

// The system's separator, as the console's messages write it throughout a path.
#ifdef _WIN32
const std::string kSeparator = "\\";
#else
const std::string kSeparator = "/";
#endif

// Sends a chat line to the issuing controller, as a plugin's command would.
void Answer(APlayerController* controller, FString* line, bool) {
  // A command issued through noplayer arrives with a null controller. Returning here makes such a
  // command succeed silently, which the tests for missing chat output and for hints depend on.
  if (controller == nullptr) return;
  // The scoped string releases its buffer when the handler returns. The allocation count compared
  // in registered_commands_get_the_player_or_no_player would expose a leak here.
  sim::ScopedFString text("you said: " + base::Utf16ToUtf8(sim::FStringView(*line)));
  sim::ClientServerChatDirectMessage(static_cast<AShooterPlayerController*>(controller), text.get(),
                                     {0, 1, 0, 1}, false);
}

// SetHook fills this in, and RaiseLow calls through it. Every test that installs a detour passes
// this same variable, so it holds the value from the latest SetHook call.
Game::GetRandomBaseLevelFn original_roll = nullptr;

// Raises every level below 5 to 100.
int RaiseLow(APrimalDinoCharacter* dino, float value) {
  // The game's own roll runs first and is then adjusted: 4 becomes 100, while 5 is returned
  // unchanged. Calling through also lets the console learn the level before the hook changed it.
  const int level = original_roll(dino, value);
  return level < 5 ? 100 : level;
}

// A broken plugin's detour.
int Throws(APrimalDinoCharacter*, float) { throw std::runtime_error("detour failed"); }
// An int is not derived from std::exception, so this reaches the handler that has no message to
// print.
int ThrowsInt(APrimalDinoCharacter*, float) { throw 7; }

// Drives one console with its output and hints captured in separate streams. Members are built in
// declaration order and destroyed in reverse, so the host and both streams must stay declared
// above console_, which is constructed from them.
class sim_console_test : public testing::Test {
 protected:
  qm_test::TestHost host_;

  // Output of one line, and whether the console keeps running. Its hints are in hints_.
  std::string Run(std::string_view line, bool* keep_running = nullptr) {
    // Both streams are emptied before the line runs, so out_ and hints_ describe the latest Run
    // alone. Code that calls the console directly has to clear them itself if they hold earlier
    // text.
    out_.str("");
    hints_.str("");
    const bool keep = console_.Execute(line);
    if (keep_running != nullptr) *keep_running = keep;
    return out_.str();
  }

  std::ostringstream out_;
  std::ostringstream hints_;
  sim::Console console_{host_, out_, &hints_};
};

void Register(const std::string& name, const ArkApi::ConsoleCommand& handler) {
  sim::ScopedFString text(name);
  ArkApi::GetCommands().RegisterConsoleCommand(*text.get(), handler);
}

// Every bad line must yield a single error or unknown-command line and leave the console running.
// Built-in names match in any case, as ROLL shows, and an unknown command is echoed whole,
// including its noplayer prefix.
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
      {"roll 99999999999",
       "error: roll: level '99999999999' is out of range (-2147483648..2147483647)\n"},
      {"roll 5 1:2", "error: roll: entry '1:2' must be <upper> or <weight>:<lower>:<upper>\n"},
      {"spawn", "error: spawn: missing <count> (usage: spawn <count> [<v> ...])\n"},
      {"spawn -1", "error: spawn: count '-1' must be a whole number from 1 to 10000000\n"},
      {"spawn 99999999999",
       "error: spawn: count '99999999999' must be a whole number from 1 to 10000000\n"},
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
    // Starting from false means that the true expected below has to come from Execute; the quit
    // test starts from true for the same reason.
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
  // The cap is enforced by Execute itself and not only by the line reader, so a caller that passes
  // a line directly gets the same refusal. One byte over the cap of 65536 gives the 65537 in the
  // message.
  EXPECT_EQ(Run(std::string(sim::kMaxLineBytes + 1, 'a')),
            "error: line too long (65537 bytes; at most 65536)\n");
}

TEST_F(sim_console_test, registered_commands_get_the_player_or_no_player) {
  sim::ScopedFString name("Test.Say");
  ArkApi::GetCommands().RegisterConsoleCommand(*name.get(), &Answer);
  // The count is taken after registration, so memory held for the registered command is not
  // counted against the two runs that follow.
  const auto before = sim::GetFMemoryCounts();
  // The handler is given the whole line as typed, command name included. The name is matched
  // without regard to case, and the echo keeps the lower-case spelling from the line.
  EXPECT_EQ(Run("test.say hi there"), "chat 0 1 0 1: you said: test.say hi there\n");
  EXPECT_EQ(Run("noplayer Test.Say hi"), "");
  EXPECT_EQ(sim::GetFMemoryCounts().live_allocations, before.live_allocations);
  // The console's player prints its lines and keeps no history.
  EXPECT_TRUE(console_.Player().chat_lines.empty());
}

TEST_F(sim_console_test, built_ins_come_before_registered_commands) {
  int calls = 0;
  sim::ScopedFString name("roll");
  ArkApi::GetCommands().RegisterConsoleCommand(
      *name.get(), [&](APlayerController*, FString*, bool) { ++calls; });
  // The registered handler shares its name with a built-in and must not be reached, so a plugin
  // cannot replace roll by registering it.
  EXPECT_EQ(Run("roll 4"), "level 4\n");
  EXPECT_EQ(calls, 0);
}

TEST_F(sim_console_test, roll_goes_through_the_hook) {
  ASSERT_TRUE(ArkApi::GetHooks().SetHook(sim::kGetRandomBaseLevelName, &RaiseLow, &original_roll));
  // RaiseLow changes levels below 5, so 4 comes out as 100 and 5 stays 5. Testing both sides of
  // the limit shows that the detour is in use and that it receives the game's real roll.
  EXPECT_EQ(Run("roll 4"), "level 100\n");
  EXPECT_EQ(Run("roll 5"), "level 5\n");
}

TEST_F(sim_console_test, a_throwing_hook_fails_the_command_not_the_console) {
  ASSERT_TRUE(ArkApi::GetHooks().SetHook(sim::kGetRandomBaseLevelName, &Throws, &original_roll));
  // The exception stops at the console, which prints its what() text. A spawn that fails part way
  // prints the same single error line and no partial summary.
  EXPECT_EQ(Run("roll 4"), "error: detour failed\n");
  EXPECT_EQ(Run("spawn 3"), "error: detour failed\n");
  // Throws is removed before ThrowsInt goes in, so the next error can come from just one detour.
  ASSERT_TRUE(ArkApi::GetHooks().DisableHook(sim::kGetRandomBaseLevelName, &Throws));
  ASSERT_TRUE(ArkApi::GetHooks().SetHook(sim::kGetRandomBaseLevelName, &ThrowsInt, &original_roll));
  EXPECT_EQ(Run("roll 4"), "error: the command failed with an exception of unknown type\n");
  ASSERT_TRUE(ArkApi::GetHooks().DisableHook(sim::kGetRandomBaseLevelName, &ThrowsInt));
  // With both detours disabled the plain roll is back, which shows that neither failure left the
  // console or the hook chain in a broken state.
  EXPECT_EQ(Run("roll 4"), "level 4\n");
}

// Returns the level the game's roll was never asked for.
int Skips(APrimalDinoCharacter*, float) { return 7; }

TEST_F(sim_console_test, spawn_counts_what_a_hook_raised) {
  const std::vector<FDinoBaseLevelWeightEntry> entries{{1, 1, 10}};
  // Both spawns start from the same random state, so creature i draws the same game level in each.
  // Without the second reset the element-by-element comparison below would be meaningless.
  sim::ResetRand();
  const sim::SpawnResult plain = sim::Spawn(2000, entries);
  EXPECT_TRUE(plain.raised.empty());
  EXPECT_EQ(plain.before, plain.after);

  ASSERT_TRUE(ArkApi::GetHooks().SetHook(sim::kGetRandomBaseLevelName, &RaiseLow, &original_roll));
  sim::ResetRand();
  const sim::SpawnResult hooked = sim::Spawn(2000, entries);
  EXPECT_EQ(hooked.before, plain.before);  // the hook draws nothing
  std::int64_t low = 0;
  // Checks each creature against the plain run and counts those below 5 on the way; the comparison
  // adds 1 for true and 0 for false.
  for (std::size_t i = 0; i < plain.before.size(); ++i) {
    const int game = plain.before[i];
    EXPECT_EQ(hooked.after[i], game < 5 ? 100 : game);
    low += game < 5;
  }
  // raised holds the final level of each raised creature, not the amount gained. RaiseLow always
  // raises to 100, so the expected list is that value repeated low times.
  EXPECT_EQ(hooked.raised, std::vector<std::int32_t>(static_cast<std::size_t>(low), 100));
  // Guards against an empty proof: if no creature had rolled below 5, the checks above would pass
  // without the hook having changed anything.
  EXPECT_GT(low, 0);
  EXPECT_EQ(hooked.lowered, 0);
  EXPECT_EQ(hooked.not_rolled, 0);
  ASSERT_TRUE(ArkApi::GetHooks().DisableHook(sim::kGetRandomBaseLevelName, &RaiseLow));

  // A hook that answers without the game's roll leaves no level before.
  ASSERT_TRUE(ArkApi::GetHooks().SetHook(sim::kGetRandomBaseLevelName, &Skips, &original_roll));
  // Skips returns 7 without calling the original, so no game level is seen for any of the three
  // creatures. They count as not rolled and do not appear as raised or lowered.
  const sim::SpawnResult skipped = sim::Spawn(3, entries);
  EXPECT_TRUE(skipped.before.empty());
  EXPECT_EQ(skipped.after, (std::vector<std::int32_t>{7, 7, 7}));
  EXPECT_EQ(skipped.not_rolled, 3);
  ASSERT_TRUE(ArkApi::GetHooks().DisableHook(sim::kGetRandomBaseLevelName, &Skips));
}

// Normally one decimal is shown, as in 1/3 giving 33.3%. Small shares keep one significant digit
// instead: 16 in 1,000,000 is 0.0016% and shows as 0.002%. Shares just below the whole get the
// same care from the other side: 999,984 in 1,000,000 leaves 0.0016%, so the result is 99.998% and
// not a misleading 100%. A whole of 0 gives 0% and must not divide.
TEST_F(sim_console_test, percentages_keep_one_significant_digit_when_small) {
  const struct {
    std::int64_t part, whole;
    const char* text;
  } cases[] = {
      {0, 1000, "0%"},
      {1000, 1000, "100%"},
      {501, 1000, "50.1%"},
      {1, 1000, "0.1%"},
      {1, 3, "33.3%"},
      {16, 1'000'000, "0.002%"},
      {1, 10'000'000, "0.00001%"},
      {9, 10'000, "0.09%"},
      {96, 100'000, "0.1%"},
      {999'984, 1'000'000, "99.998%"},
      {9'999'999, 10'000'000, "99.99999%"},
      {0, 0, "0%"},
      {1, 1, "100%"},  // one creature
      {0, 1, "0%"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sim::FormatPercent(c.part, c.whole), c.text) << c.part << "/" << c.whole;
}

TEST_F(sim_console_test, spawn_prints_a_summary_and_whole_buckets) {
  sim::SpawnResult result;
  // The levels sum to 8 before and 10 after, which over four creatures gives means of 2.00 and
  // 2.50. The fullest before or after bucket holds 2 creatures and fills 16 characters, so one
  // creature draws 8. The raised column is scaled by its own maximum of 1, so its single creature
  // fills the bar.
  result.before = {1, 1, 2, 4};
  result.after = {1, 3, 2, 4};
  result.raised = {3};
  EXPECT_EQ(
      sim::FormatSpawnResult(result),
      "spawn 4: levels 1..4 before, 1..4 after; mean 2.00 before, 2.50 after; raised 1 (25.0%)\n"
      "level  before                    after                   raised\n"
      "    1       2 ################       1 ########               0\n"
      "    2       1 ########               1 ########               0\n"
      "    3       0                        1 ########               1 ++++++++++++++++\n"
      "    4       1 ########               1 ########               0\n"
      "full bar: 2 creatures (before, after), 1 (raised)\n");

  // Buckets end at multiples of their width, so the edge buckets are as wide as the others; the
  // raised creatures get a scale of their own.
  result = {};
  // Builds 100 creatures at each level from 1 to 30, 3000 in all. Going up in order puts the level
  // 1 creatures at indexes 0 to 99, which the next loop relies on.
  for (int level = 1; level <= 30; ++level) result.before.insert(result.before.end(), 100, level);
  result.after = result.before;
  // Moves the 100 level 1 creatures to levels 31 to 50, five to each level, so every bucket of
  // five levels gains 25. The sum goes from 46500 to 50450, hence the mean of 16.82.
  for (std::size_t i = 0; i < 100; ++i) {
    result.after[i] = static_cast<std::int32_t>(31 + i % 20);
    result.raised.push_back(result.after[i]);
  }
  // Set by hand, although no creature above went down: the formatter prints this field as given
  // and does not derive it from the two lists. 2 of 3000 is 0.067%, shown as 0.07%.
  result.lowered = 2;
  // The span 1..50 would need 25 buckets of width 2, more than the 20 allowed, so the width is 5.
  // Bars round down but show at least one mark for a bucket that is not empty: 400 of 500 is 12.8
  // and draws 12, while 25 of 500 is 0.8 and still draws 1.
  EXPECT_EQ(sim::FormatSpawnResult(result),
            "spawn 3000: levels 1..30 before, 2..50 after; mean 15.50 before, 16.82 after; raised "
            "100 (3.3%); "
            "lowered 2 (0.07%)\n"
            " level  before                    after                   raised\n"
            "  1..5     500 ################     400 ############           0\n"
            " 6..10     500 ################     500 ################       0\n"
            "11..15     500 ################     500 ################       0\n"
            "16..20     500 ################     500 ################       0\n"
            "21..25     500 ################     500 ################       0\n"
            "26..30     500 ################     500 ################       0\n"
            "31..35       0                       25 #                     25 ++++++++++++++++\n"
            "36..40       0                       25 #                     25 ++++++++++++++++\n"
            "41..45       0                       25 #                     25 ++++++++++++++++\n"
            "46..50       0                       25 #                     25 ++++++++++++++++\n"
            "full bar: 500 creatures (before, after), 25 (raised)\n");
  // With no creatures there is no range, mean or table to show, so the summary ends after the
  // count.
  EXPECT_EQ(sim::FormatSpawnResult({}), "spawn 0\n");

  // With nothing raised the raised column is left out; a hook that skipped the game's roll is
  // counted.
  result = {};
  // Leaving before empty must print none for its range and mean, and the table still shows a 0 in
  // that column for level 7.
  result.after = {7, 7};
  result.not_rolled = 2;
  EXPECT_EQ(sim::FormatSpawnResult(result),
            "spawn 2: levels none before, 7 after; mean none before, 7.00 after; raised 0 (0%); "
            "not rolled by the game 2\n"
            "level  before                    after\n"
            "    7       0                        2 ################\n"
            "full bar: 2 creatures (before, after)\n");

  // Levels at both ends of the int32 range: whole buckets reach beyond them.
  result = {};
  // Covering the whole int32 range takes 22 buckets at a width of 200,000,000, so the width goes
  // up to 500,000,000. The outer edges, -2499999999 and 2500000000, do not fit in an int32, so the
  // edge arithmetic has to be done in a wider type.
  result.before = result.after = {std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max()};
  const std::string extremes = sim::FormatSpawnResult(result);
  EXPECT_NE(extremes.find("\n-2499999999..-2000000000       1 "), std::string::npos) << extremes;
  EXPECT_NE(extremes.find("\n  2000000001..2500000000       1 "), std::string::npos) << extremes;

  // The levels here are random, so the test checks just the fixed parts. The newline straight
  // after the raised share shows that no lowered or not-rolled count follows when no hook is
  // installed.
  const std::string run = Run("spawn 50 1:1:100");
  EXPECT_TRUE(run.starts_with("spawn 50: levels ")) << run;
  EXPECT_NE(run.find("; raised 0 (0%)\n"), std::string::npos) << run;
}

// The bucket width at the limits: one level a line up to 25 levels, then the narrowest width
// that needs at most 20 buckets.
TEST_F(sim_console_test, spawn_buckets_change_width_exactly_at_their_limits) {
  // Edges sit at multiples of the width, not at the lowest level. 1..27 therefore ends with
  // 27..28, and 3..40 starts with 3..4 and takes 19 lines. 1..40 fits in exactly 20 buckets of 2;
  // one more level would need 21, so 1..41 moves to width 5 and 9 lines.
  const struct {
    std::int32_t low, high;
    const char* first_label;
    const char* last_label;
    std::size_t lines;
  } cases[] = {
      {1, 25, "1", "25", 25},        {1, 26, "1..2", "25..26", 13},
      {1, 27, "1..2", "27..28", 14}, {1, 40, "1..2", "39..40", 20},  // exactly 20 buckets of 2
      {1, 41, "1..5", "41..45", 9},  {3, 40, "3..4", "39..40", 19},
  };
  for (const auto& c : cases) {
    sim::SpawnResult result;
    // Two creatures at the ends are enough, because empty buckets in between are printed too; the
    // number of lines therefore equals the number of buckets.
    result.before = result.after = {c.low, c.high};
    const std::string text = sim::FormatSpawnResult(result);
    std::vector<std::string> labels;  // the first word of each bucket's line
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);  // the summary
    std::getline(lines, line);  // the column titles
    // Reads bucket lines until the footer that explains the full bar, which must not be counted as
    // a bucket.
    while (std::getline(lines, line) && !line.starts_with("full bar")) {
      std::istringstream words(line);
      labels.emplace_back();
      // Labels are padded on the left to line up, and the extraction skips those blanks.
      words >> labels.back();
    }
    SCOPED_TRACE(text);
    // Fatal on purpose: front() and back() below must not be called on an empty vector.
    ASSERT_EQ(labels.size(), c.lines) << c.low << ".." << c.high;
    EXPECT_EQ(labels.front(), c.first_label);
    EXPECT_EQ(labels.back(), c.last_label);
  }
}

// Compared in full by the help test, so adding or rewording a built-in means changing this text
// too. It ends in a newline because the plugin command section is appended directly to it.
const char* const kBuiltIns =
    "built-in commands:\n"
    "  roll <level> [<v> ...]    one creature whose game roll gives <level>, through any hook\n"
    "  spawn <count> [<v> ...]   <count> creatures rolled by the game: levels before and after\n"
    "  plugins.list              each plugin found and its state\n"
    "  plugins.load <Name>       load a plugin\n"
    "  plugins.unload <Name>     unload a plugin\n"
    "  noplayer <command>        issue <command> with no player\n"
    "  help                      this list (also ?)\n"
    "  quit                      unload every plugin and exit\n";

TEST_F(sim_console_test, help_lists_the_built_ins_and_the_plugin_commands_registered_now) {
  EXPECT_EQ(Run("help"), std::string(kBuiltIns) + "plugin commands: none\n");
  Register("Test.Say", &Answer);
  // Registered second but listed first, which shows that help sorts the names and does not use
  // registration order.
  Register("Another.Cmd", &Answer);
  EXPECT_EQ(Run("?"), std::string(kBuiltIns) + "plugin commands:\n  Another.Cmd\n  Test.Say\n");
  sim::ScopedFString name("test.say");
  // Unregistering with another spelling removes Test.Say, so names are matched without regard to
  // case here as well.
  ArkApi::GetCommands().UnregisterConsoleCommand(*name.get());
  EXPECT_EQ(Run("noplayer HELP"), std::string(kBuiltIns) + "plugin commands:\n  Another.Cmd\n");
  EXPECT_EQ(Run("help me"), "error: help takes no arguments\n");
  EXPECT_EQ(hints_.str(), "");
}

TEST_F(sim_console_test, plugins_list_shows_each_plugin_found_and_its_state) {
  // The folder starts without any plugin folders, which the first plugins.list call needs in order
  // to report that none were found.
  const qm_test::ServerFolder folder(qm_test::ServerFolder::kConfigOnly);
  // Given with forward slashes, shown with the system's own separators throughout: the folder as
  // the system gave it (the temporary folder), then the names, written out.
  host_.SetCurrentDir(folder.root().generic_string());
  const std::string plugins =
      folder.root().string() + kSeparator + "ArkApi" + kSeparator + "Plugins";
  EXPECT_EQ(Run("plugins.list"), "no plugins in " + plugins + "\n");

  for (const char* name : {"Broken", "Idle"}) {
    const auto dir = folder.root() / "ArkApi" / "Plugins" / name;
    std::filesystem::create_directories(dir);
    // The file has the right name and extension but is not a library, so it is found by the
    // listing and then refused by the system on loading. The temporary stream closes at the end of
    // the statement, so the contents are on disk before any load is tried.
    std::ofstream(dir / (name + std::string(sim::PluginLibraryExtension()))) << "not a library";
  }
  EXPECT_EQ(Run("plugins.list"), "plugin Broken: unloaded\nplugin Idle: unloaded\n");
  const std::string load = Run("plugins.load Broken");
  ASSERT_TRUE(load.starts_with("error: plugins.load: ")) << load;
  // The system's wording differs between platforms, so it is taken from the actual output and
  // reused below. The prefix is 21 characters long, and 22 also takes off the final newline.
  const std::string reason = load.substr(21, load.size() - 22);
  // The failure is remembered after the command ends, so the listing can tell Broken, which was
  // tried, from Idle, which was not.
  EXPECT_EQ(Run("plugins.list"),
            "plugin Broken: failed to load: " + reason + "\nplugin Idle: unloaded\n");
  EXPECT_EQ(Run("plugins.list now"), "error: plugins.list takes no arguments\n");

  // A person is told why a plugin's commands are unknown and how to load it again: a library
  // the system refused is named, to be copied again.
  const std::string library =
      plugins + kSeparator + "Broken" + kSeparator + "Broken" + sim::PluginLibraryExtension();
  const std::string copy_again =
      "\n  its plugin file could not be loaded: copy " + library +
      " again\n  once that is fixed, load it with: plugins.load Broken\n";
  // HintFailedPlugins is called directly and not through Run, so the stream is cleared by hand
  // first. Idle must be absent from the result because no load of it has failed.
  hints_.str("");
  console_.HintFailedPlugins();
  EXPECT_EQ(hints_.str(), "plugin Broken did not start: " + reason + copy_again);
  // The part before the dot is matched to a plugin folder in any case, so broken finds Broken. The
  // reply itself stays the plain unknown-command line, and the advice goes to the hint stream
  // alone.
  EXPECT_EQ(Run("broken.Reload"), "unknown command: broken.Reload\n");
  EXPECT_EQ(hints_.str(),
            "note: plugin Broken is not loaded, its start-up failed: " + reason + copy_again);
  EXPECT_EQ(Run("Idle.Params"), "unknown command: Idle.Params\n");
  EXPECT_EQ(hints_.str(), "note: plugin Idle is not loaded; load it with: plugins.load Idle\n");
  // No plugin folder is called Other, so there is nothing useful to suggest and the hint stream
  // stays empty.
  EXPECT_EQ(Run("Other.Params"), "unknown command: Other.Params\n");
  EXPECT_EQ(hints_.str(), "");

  // A plugin folder with a levels.json: the hint is still about the library, which is what failed.
  std::ofstream(folder.root() / "ArkApi" / "Plugins" / "Broken" / "levels.json") << "{}";
  // No clearing is needed this time, since the last Run left the hint stream empty.
  console_.HintFailedPlugins();
  EXPECT_EQ(hints_.str(), "plugin Broken did not start: " + reason + copy_again);
}

TEST_F(sim_console_test, a_command_with_no_player_and_no_chat_line_says_so_as_a_hint) {
  Register("Test.Say", &Answer);
  // Answers the console's player whoever issued it.
  Register("Test.Always", [this](APlayerController*, FString*, bool) {
    sim::ScopedFString text("to everyone");
    sim::ClientServerChatDirectMessage(&console_.Player(), text.get(), {1, 1, 1, 1}, false);
  });
  // The hint needs both conditions: no player, and a registered command that showed no chat line.
  // Test.Always prints to the console's player even under noplayer and so gets no hint, and
  // neither do built-ins or unknown commands.
  const struct {
    const char* line;
    const char* out;
    const char* hint;
  } cases[] = {
      {"noplayer Test.Say hi", "",
       "note: Test.Say ran with no player, so no chat line was shown\n"},
      {"Test.Say hi", "chat 0 1 0 1: you said: Test.Say hi\n", ""},
      {"noplayer Test.Always", "chat 1 1 1 1: to everyone\n", ""},
      {"noplayer roll 3", "level 3\n", ""},
      {"noplayer nothing", "unknown command: noplayer nothing\n", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.line), c.out) << c.line;
    EXPECT_EQ(hints_.str(), c.hint) << c.line;
  }
}

// The log tells each command before it runs, so that what the command makes a plugin log comes
// after it, then what it answered: the first line as shown, without a terminal's swatch or the
// trace, and how many more there were. A blank line is no command; quit's own stop follows it.
TEST_F(sim_console_test, the_log_tells_each_command_and_what_it_answered) {
  auto sink = std::make_shared<qm_test::RecordingSink>();
  host_.log().SetSinks({sink});
  // Takes both the console's output and the host's trace, so the last check can test how the two
  // are interleaved, while the log must leave the trace out.
  std::ostringstream shown;
  sim::Console console(host_, shown, nullptr, true);  // at a terminal: chat lines get a swatch
  host_.SetTraceStream(&shown);
  Register("Test.Chat", [](APlayerController* controller, FString* line, bool) {
    const std::string said = base::Utf16ToUtf8(sim::FStringView(*line));
    // As a plugin's failure would: a line of its own in the log, while the command runs.
    sim::Host::Current().log().Log(spdlog::level::err, "plugin line for " + said);
    // A host operation, which the trace shows on the same stream.
    sim::ScopedFString other("Test.Other");
    // Registering and removing a second command serves just to put trace lines into the shared
    // stream before the first chat line... they must not be taken for the command's answer.
    ArkApi::GetCommands().RegisterConsoleCommand(*other.get(), &Answer);
    ArkApi::GetCommands().UnregisterConsoleCommand(*other.get());
    // As many chat lines as the line's last word says.
    for (int i = std::stoi(said.substr(said.rfind(' ') + 1)); i > 0; --i) {
      // The number at the end of the line sets how often this runs, so Test.Chat 3 sends three
      // identical chat lines. With no player Answer returns at once, and the log then says that
      // the command answered nothing.
      Answer(controller, line, false);
    }
  });
  // Covers one, two and three answer lines, a blank line that must leave no log entry, a command
  // with no player, a control byte that the log has to escape, an unknown command, and quit, which
  // has no answer line.
  for (const char* line : {"roll 5", "Test.Chat 1", "Test.Chat 2", "Test.Chat 3", "  \t",
                           "noplayer Test.Chat 1", "roll\x01", "nothing here", "quit"}) {
    console.Execute(line);
  }
  // The host belongs to the fixture and outlives this function, so it must let go of the local
  // stream before that stream is destroyed.
  host_.SetTraceStream(nullptr);
  std::vector<std::string> lines;
  for (std::string line : sink->lines()) {
    // "MM/DD/YY HH:MM [ArkApi][info] <text>" + CR LF
    EXPECT_TRUE(line.ends_with("\r\n")) << line;
    // The 15-character time stamp changes from run to run and is cut off before comparing. Taking
    // the smaller length keeps the erase within a line that is unexpectedly short.
    line.erase(0, std::min(line.size(), std::string("MM/DD/YY HH:MM ").size()));
    // Drops the CR LF. Without the min, a line shorter than two characters would make the unsigned
    // subtraction wrap round.
    lines.push_back(line.substr(0, line.size() - std::min<std::size_t>(line.size(), 2)));
  }
  // Comparing the whole list fixes the order as well as the text. Just the first answer line is
  // quoted and the rest are counted, so three chat lines give 2 more lines; trace lines on the
  // same stream do not add to that count.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "[ArkApi][info] Console: roll 5",
                       "[ArkApi][info] roll answered: level 5",
                       "[ArkApi][info] Console: Test.Chat 1",
                       "[ArkApi][error] plugin line for Test.Chat 1",
                       "[ArkApi][info] Test.Chat answered: chat 0 1 0 1: you said: Test.Chat 1",
                       "[ArkApi][info] Console: Test.Chat 2",
                       "[ArkApi][error] plugin line for Test.Chat 2",
                       "[ArkApi][info] Test.Chat answered: chat 0 1 0 1: you said: Test.Chat 2 "
                       "(and 1 more line)",
                       "[ArkApi][info] Console: Test.Chat 3",
                       "[ArkApi][error] plugin line for Test.Chat 3",
                       "[ArkApi][info] Test.Chat answered: chat 0 1 0 1: you said: Test.Chat 3 "
                       "(and 2 more lines)",
                       "[ArkApi][info] Console: noplayer Test.Chat 1",
                       "[ArkApi][error] plugin line for Test.Chat 1",
                       "[ArkApi][info] Test.Chat answered nothing",
                       "[ArkApi][info] Console: roll\\x01",
                       "[ArkApi][info] roll\\x01 answered: error: line holds control byte 0x01 at "
                       "column 5",
                       "[ArkApi][info] Console: nothing here",
                       "[ArkApi][info] nothing answered: unknown command: nothing here",
                       "[ArkApi][info] Console: quit",
                   }));
  // The console itself showed every line as it was, swatches and trace included.
  EXPECT_NE(shown.str().find("\x1b[48;2;0;255;0m  \x1b[0m chat 0 1 0 1: you said: Test.Chat 1\n"
                             "host: RegisterConsoleCommand Test.Other\n"),
            std::string::npos)
      << shown.str();
}

TEST_F(sim_console_test, chat_lines_show_shortest_floats_and_escape_controls) {
  sim::ChatLine line;
  line.color = {0, 1, 0, 1};
  line.text = "Reloaded config";
  EXPECT_EQ(sim::FormatChatLine(line, false), "chat 0 1 0 1: Reloaded config");
  // Each channel is printed with the fewest digits that read back as the same float, so 0.1f is
  // 0.1 and not 0.100000001.
  line.color = {0.1f, 0.21586053f, 1e-7f, -0.5f};
  line.text = "two\nlines\x1b";
  // The newline and the escape byte come out as visible text, so a message cannot break into a
  // second output line or send control sequences to the terminal.
  EXPECT_EQ(sim::FormatChatLine(line, false), "chat 0.1 0.21586053 1e-07 -0.5: two\\nlines\\x1b");
  // At a terminal a swatch of the colour comes first and the line itself keeps the terminal's
  // colours, so dark blue stays readable on black and yellow on white.
  line.color = {0, 0, 1, 1};
  line.text = "blue";
  EXPECT_EQ(sim::FormatChatLine(line, true), "\x1b[48;2;0;0;255m  \x1b[0m chat 0 0 1 1: blue");
  line.color = {0.2158605f, 1, 0, 0.5f};
  // The swatch has no room for alpha: 0.5 appears in the text but not in the escape sequence. The
  // red channel shows as its linear value in the text and as the encoded byte 128 in the swatch.
  EXPECT_EQ(sim::FormatChatLine(line, true),
            "\x1b[48;2;128;255;0m  \x1b[0m chat 0.2158605 1 0 0.5: blue");
}

TEST_F(sim_console_test, linear_channels_encode_to_srgb_bytes) {
  const struct {
    float linear;
    int srgb;
  } cases[] = {
      {0, 0},
      {1, 255},
      {0.2158605f, 128},
      {0.0030352698f, 10},
      {-1, 0},
      {2, 255},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 255},
  };
  // The two middle values cover both parts of the sRGB curve. 0.0030352698 lies below the
  // 0.0031308 limit, where the curve is a straight line: times 12.92 and 255 it gives 10.
  // 0.2158605 is on the power part and gives 128. Values outside 0 to 1 are clamped, and NaN must
  // become 0 before any conversion to an integer, which would be undefined for it.
  for (const auto& c : cases) EXPECT_EQ(sim::LinearToSrgb8(c.linear), c.srgb) << c.linear;
}

}  // namespace
