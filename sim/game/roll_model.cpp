// The game's base-level roll, with defined results for every float an entry may hold.
#include "sim/game/roll_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace sim {
namespace {

int ClampDraw(int draw) { return std::clamp(draw, 0, kDrawCount - 1); }

// Rounds a bound down to an integer inside the int32 range; `bound` is not NaN.
double IntegerBound(double bound) {
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  return std::floor(std::clamp(bound, kMin, kMax));
}

}  // namespace

double EffectiveWeight(float weight) {
  if (!(weight > 0.0f)) return 0.0;  // zero, negative and NaN
  return std::min(static_cast<double>(weight),
                  static_cast<double>(std::numeric_limits<float>::max()));
}

std::size_t PickEntry(std::span<const FDinoBaseLevelWeightEntry> entries, int draw) {
  const auto d = static_cast<std::uint64_t>(ClampDraw(draw));
  double total = 0.0;
  for (const auto& entry : entries) total += EffectiveWeight(entry.EntryWeight);
  if (total == 0.0) return static_cast<std::size_t>(d * entries.size() / kDrawCount);

  // total * d is rounded once and the division by a power of two is exact, so x < total.
  const double x = total * static_cast<double>(d) / kDrawCount;
  double running = 0.0;
  std::size_t last_weighted = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const double weight = EffectiveWeight(entries[i].EntryWeight);
    if (weight == 0.0) continue;
    running += weight;
    last_weighted = i;
    if (x < running) return i;
  }
  return last_weighted;  // not reached, kept for safety against rounding
}

std::int32_t LevelWithin(const FDinoBaseLevelWeightEntry& entry, int draw) {
  double low = entry.BaseLevelMinRange;
  double high = entry.BaseLevelMaxRange;
  if (std::isnan(low) && std::isnan(high)) return kLevelWithoutEntries;
  if (std::isnan(low)) low = high;
  if (std::isnan(high)) high = low;
  if (low > high) std::swap(low, high);
  low = IntegerBound(low);
  high = IntegerBound(high);
  // (high - low + 1) <= 2^32 and draw < 2^15, so the product is exact in a double.
  const double offset = std::floor((high - low + 1.0) * ClampDraw(draw) / kDrawCount);
  // low <= low + offset <= high, both within int32.
  return static_cast<std::int32_t>(low + offset);
}

std::int32_t RollFromDraws(std::span<const FDinoBaseLevelWeightEntry> entries, int pick_draw,
                           int level_draw) {
  if (entries.empty()) return kLevelWithoutEntries;
  return LevelWithin(entries[PickEntry(entries, pick_draw)], level_draw);
}

}  // namespace sim
