// The server's console: runs one line at a time as a command of the one player, built-ins first,
// then the commands plugins registered.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sim/game/controller.h"
#include "sim/host/plugin_loader.h"

namespace sim {

class Host;

// The value the console's rolls pass to the game's roll function.
inline constexpr float kConsoleRollValue = 0.25f;

// "chat <R> <G> <B> <A>: <text>": floats in shortest round-trip form, control characters of the
// text escaped. With `colour` a swatch comes first: two blanks on a true-colour background of the
// line's colour, then the unchanged line in the terminal's own colours, so the text reads on a dark
// or a light terminal whatever the colour.
std::string FormatChatLine(const ChatLine& line, bool colour);

// One linear colour channel as an 8-bit sRGB value; NaN and values below 0 give 0, above 1 give
// 255.
int LinearToSrgb8(float linear);

// What one spawn rolled: the game's own levels ("before") and the levels returned after any hook
// ("after").
struct SpawnResult {
  std::vector<std::int32_t> before;  // one per creature whose game roll ran
  std::vector<std::int32_t> after;   // one per creature
  std::vector<std::int32_t> raised;  // the level of each creature returned above its game roll
  std::int64_t lowered = 0;          // creatures returned a level below their game roll
  std::int64_t not_rolled = 0;       // creatures a hook gave a level without the game's roll
};

// Creates `count` creatures with `entries`, one after another, and rolls each through the game's
// roll function (hence through any hook).
SpawnResult Spawn(std::int32_t count, const std::vector<FDinoBaseLevelWeightEntry>& entries);

// `part` of `whole` in percent: one decimal, or as many as one significant digit of a small
// share (or of the share left out, near 100%) needs: "50.1%", "0.002%", "99.98%"; exactly "0%"
// and "100%" only when none or all.
std::string FormatPercent(std::int64_t part, std::int64_t whole);

// The summary line, then a histogram of whole buckets (each `w` levels wide, from k*w+1 to
// (k+1)*w): counts before and after on one scale, and the raised creatures' levels on a scale of
// their own so that a small raised range still shows.
std::string FormatSpawnResult(const SpawnResult& result);

// Runs `line` as a plugin command on `host` if its first word names one: the command gets the
// game's FString of the whole line, from FMemory and given back right after the call. False when
// no such command is registered.
bool DispatchConsoleLine(Host& host, APlayerController* controller, std::string_view line);

class Console {
 public:
  // Runs commands on `host`. Output (command results, chat lines, errors) goes to `out`. Hints for
  // a person (a plugin that failed to start, a command whose answer nobody saw) go to `hints`, if
  // given, never to `out`. `colour` puts a swatch of its colour before each chat line.
  Console(Host& host, std::ostream& out, std::ostream* hints = nullptr, bool colour = false);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Runs one console line. False when it was `quit`; the caller then unloads and stops.
  bool Execute(std::string_view line);

  // A hint for each plugin whose start-up failed: why, what to do about the file that failed (the
  // plugin's library copied again; its levels.json explained by "level-preview check <path>", or
  // copied from levels.json.sample where it has none), and how to load it once fixed.
  void HintFailedPlugins();

  // The names of the built-in commands and of the commands plugins registered, for completion.
  std::vector<std::string> CommandNames() const;

  // The player who issues every command that does not start with `noplayer`.
  AShooterPlayerController& Player() { return player_; }

 private:
  bool Run(std::string_view line);
  void Roll(const std::vector<std::string_view>& words);
  void SpawnCommand(const std::vector<std::string_view>& words);
  void LoadCommand(const std::vector<std::string_view>& words, bool load);
  void Help();
  void ListPlugins();
  void HintUnloadedPlugin(std::string_view command);
  std::string AfterFailedStart(const PluginStatus& status) const;

  Host& host_;
  std::ostream& out_;
  std::ostream* hints_;
  bool colour_;
  std::int64_t chat_lines_shown_ = 0;
  AShooterPlayerController player_;
};

}  // namespace sim
