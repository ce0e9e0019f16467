// The game's own base-level roll as pure functions of its two draws, so that a creature's exact
// level distribution can be computed by running every draw value.
//
// A creature with no entries rolls level 1 and draws nothing. Otherwise the game draws twice from
// Platform::Rand: the first draw picks an entry (PickEntry), the second a level within it
// (LevelWithin). Draws are 0..Platform::kRandMax; values outside are clamped into that range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/game_types.h"

namespace sim {

inline constexpr std::int32_t kLevelWithoutEntries = 1;
inline constexpr int kDrawCount = 32768;  // distinct values of one draw

// The weight an entry counts with: its EntryWeight when positive (+inf counts as the largest
// float), otherwise 0 (zero, negative and NaN weights).
double EffectiveWeight(float weight);

// Index of the entry picked by `draw`; `entries` must not be empty.
// With W the sum of the effective weights (in double), x = W * draw / 32768 and the entry is the
// first one with a positive weight whose running sum of weights exceeds x; so an entry of weight w
// is picked by about 32768 * w / W of the draws. When no entry has a positive weight, every entry
// is equally likely: index = draw * size / 32768 (integer division). The index never decreases as
// the draw grows, so the draws picking one entry form one run.
std::size_t PickEntry(std::span<const FDinoBaseLevelWeightEntry> entries, int draw);

// The level `draw` gives within `entry`'s bounds.
// Bounds: a NaN bound takes the other bound's value (both NaN: level 1); swapped bounds are put in
// order; each is clamped to the int32 range (infinities included) and rounded down, giving the
// integer bounds lo <= hi. The level is lo + floor((hi - lo + 1) * draw / 32768): every level of
// lo..hi is reached, as evenly as 32768 draws allow, and the result never leaves lo..hi. The level
// never decreases as the draw grows, so the draws giving one level form one run.
std::int32_t LevelWithin(const FDinoBaseLevelWeightEntry& entry, int draw);

// The whole roll for given draws: kLevelWithoutEntries for no entries, otherwise
// LevelWithin(entries[PickEntry(entries, pick_draw)], level_draw).
std::int32_t RollFromDraws(std::span<const FDinoBaseLevelWeightEntry> entries, int pick_draw,
                           int level_draw);

}  // namespace sim
