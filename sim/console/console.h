// The server's console: runs one line at a time as a command of the one player, built-ins first,
// then the commands plugins registered.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sim/game/controller.h"

namespace sim {

class Host;

// The value the console's rolls pass to the game's roll function.
inline constexpr float kConsoleRollValue = 0.25f;

// "chat <R> <G> <B> <A>: <text>": floats in shortest round-trip form, control characters of the
// text escaped; with `colour`, wrapped in an ANSI true-colour sequence of the line's colour.
std::string FormatChatLine(const ChatLine& line, bool colour);

// One linear colour channel as an 8-bit sRGB value; NaN and values below 0 give 0, above 1 give 255.
int LinearToSrgb8(float linear);

// Levels the game's own roll gave and the levels returned after any hook, for one spawn.
struct SpawnResult {
  std::vector<std::int32_t> game_levels;   // one per creature whose game roll ran
  std::vector<std::int32_t> final_levels;  // one per creature
  std::int64_t changed = 0;                // creatures whose returned level differs from the game's
};

// Creates `count` creatures with `entries`, one after another, and rolls each through the game's
// roll function (hence through any hook).
SpawnResult Spawn(std::int32_t count, const std::vector<FDinoBaseLevelWeightEntry>& entries);

// The summary line and the histogram of the game's and the final levels.
std::string FormatSpawnResult(const SpawnResult& result);

// Runs `line` as a plugin command on `host` if its first word names one: the command gets the
// game's FString of the whole line, from FMemory and given back right after the call. False when
// no such command is registered.
bool DispatchConsoleLine(Host& host, APlayerController* controller, std::string_view line);

class Console {
 public:
  // Runs commands on `host`. Output (command results, chat lines, errors) goes to `out`; `colour`
  // colours chat lines.
  Console(Host& host, std::ostream& out, bool colour = false);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Runs one console line. False when it was `quit`; the caller then unloads and stops.
  bool Execute(std::string_view line);

  // The player who issues every command that does not start with `noplayer`.
  AShooterPlayerController& Player() { return player_; }

 private:
  bool Run(std::string_view line);
  void Roll(const std::vector<std::string_view>& words);
  void SpawnCommand(const std::vector<std::string_view>& words);
  void LoadCommand(const std::vector<std::string_view>& words, bool load);

  Host& host_;
  std::ostream& out_;
  bool colour_;
  AShooterPlayerController player_;
};

}  // namespace sim
