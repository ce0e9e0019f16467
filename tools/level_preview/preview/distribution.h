// The exact distribution of a creature's base level before and after the plugin's adjustment.
//
// Every random number involved, the game's two draws and the plugin's up to two, takes each of its
// 32768 values with equal chance, so every probability here is a whole count of equally likely
// draw combinations: before and after the plugin they are counted out of kCombinations = 2^60
// (2^30 game draw pairs times 2^30 plugin draw pairs). Nothing is sampled.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/level_parameters.h"
#include "host/game_types.h"

namespace level_preview {

__extension__ using Int128 = __int128;

// What the "before" distribution is, said wherever one is shown: the stand-in game's roll, which
// may differ from the real game's.
inline constexpr const char* kBeforeIs =
    "before: the stand-in game's roll model, not a measurement of the real game";

// Combinations of the game's two draws, and of the plugin's two draws.
inline constexpr std::uint64_t kDrawPairs = std::uint64_t{1} << 30;
// All combinations of the four draws; every count below is out of this.
inline constexpr std::uint64_t kCombinations = kDrawPairs * kDrawPairs;

// How many of kDrawPairs draw combinations give `level`.
struct LevelCount {
  std::int32_t level;
  std::uint64_t count;
  friend bool operator==(const LevelCount&, const LevelCount&) = default;
};

// The game's roll for these entries, as the stand-in game rolls it: for every pick draw and every
// level draw, the level it yields, counted out of kDrawPairs. Ascending levels, non-zero counts.
// No entries: level 1 for every combination (the game then draws nothing).
std::vector<LevelCount> GameRollCounts(std::span<const FDinoBaseLevelWeightEntry> entries);

// What the plugin's adjustment does to any one rolled level below MinLevel, over all kDrawPairs
// combinations of its two draws (a draw it does not make counts for each of its 32768 values).
struct AdjustmentOutcomes {
  // Combinations that return the rolled level itself (the chance test failed).
  std::uint64_t kept = 0;
  // Combinations that replace the rolled level, by the level they replace it with; ascending.
  std::vector<LevelCount> replaced;
};

// Computes the outcomes through AdjustBaseLevel itself, with scripted draws: 32768 calls for the
// first draw and, when some first draws lead to a second one, 32768 more. With MinLevel at the
// bottom of the int32 range no level is below it, and the result is all-kept and never used.
AdjustmentOutcomes AdjustmentFor(std::int32_t ceiling,
                                 const Quillomarvence::LevelParameterSet& params);

// Of the kDrawPairs combinations of the plugin's draws, how many raise a level rolled below
// MinLevel: all but those that keep it, the roll's chance test (a draw between 0 and 0.99 must fall
// below Chance) having failed. The preview's share raised is made of it, and check states it.
inline std::uint64_t RaisingCombinations(const AdjustmentOutcomes& outcomes) {
  return kDrawPairs - outcomes.kept;
}

// One level of the preview: its counts out of kCombinations before and after the plugin.
struct LevelRow {
  std::int32_t level;
  std::uint64_t before;
  std::uint64_t after;
  friend bool operator==(const LevelRow&, const LevelRow&) = default;
};

struct Distribution {
  // Ascending levels whose count before or after is non-zero.
  std::vector<LevelRow> rows;
  // Combinations in which the plugin returned another level than the game rolled.
  std::uint64_t raised = 0;
  // Sums of level times count, before and after; divided by kCombinations they are the means.
  Int128 level_sum_before = 0;
  Int128 level_sum_after = 0;
};

// Combinations out of kCombinations whose level is `level` or higher, before and after.
struct AtLeastCounts {
  std::uint64_t before = 0;
  std::uint64_t after = 0;
};
AtLeastCounts CountAtLeast(const Distribution& distribution, std::int32_t level);

// The whole preview for one creature under these parameters.
Distribution ComputeDistribution(std::span<const FDinoBaseLevelWeightEntry> entries,
                                 const Quillomarvence::LevelParameterSet& params);

}  // namespace level_preview
