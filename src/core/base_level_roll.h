// The hook over the game's base-level roll and the adjustment it applies.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/level_parameters.h"
#include "host/game_types.h"

namespace Quillomarvence {

// The game's own roll, filled by the host when the hook is installed.
extern Game::GetRandomBaseLevelFn GameGetRandomBaseLevel;

// Installed over "APrimalDinoCharacter.GetRandomBaseLevel": lets the game roll, then returns
// AdjustBaseLevel of the result for the creature's EntryCeiling. `value` is passed on unread.
int GetRandomBaseLevelDetour(APrimalDinoCharacter* dino, float value);

// Hook installation and removal, the last step of start-up and the first of shutdown.
void InstallBaseLevelHook();
void RemoveBaseLevelHook();

// The largest of 0 and the entries' upper bounds (third floats) truncated toward zero, scanning
// in order and raising only on a float comparison that holds (so NaN never raises it). An upper
// bound of 2^31 or more, or +infinity, truncates to INT32_MIN as on the server's platform.
std::int32_t EntryCeiling(const FDinoBaseLevelWeightEntry* entries, std::int32_t count);

// A draw of the C runtime's generator (0..32767) scaled into [0, 1] in single precision.
inline float UnitRandom(int draw) { return static_cast<float>(draw) / 32767.0f; }

// Float to int32, truncating toward zero; NaN and values outside the int32 range give INT32_MIN,
// the result the server's platform produces for them.
inline std::int32_t TruncateToInt32(float value) {
  if (value > -2147483904.0f && value < 2147483648.0f) return static_cast<std::int32_t>(value);
  return INT32_MIN;
}

// Two's-complement wrapping arithmetic on int32.
inline std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t WrappingSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// The decision for one rolled level, taking its random numbers from `draw()` (0..32767):
// none when `rolled` is at least MinLevel, one when the chance test fails or the range is empty,
// two when the level is raised to a uniform draw between MinLevel and the upper bound.
template <typename Draw>
std::int32_t AdjustBaseLevel(std::int32_t rolled, std::int32_t ceiling,
                             const LevelParameterSet& params, Draw&& draw) {
  if (rolled >= params.MinLevel) return rolled;
  const float u = UnitRandom(draw()) * 0.99f + 0.0f;
  if (!(params.Chance > u)) return rolled;
  const std::int32_t hi = ceiling == 1 ? 1 : std::max(params.MaxLevel, ceiling);
  const std::int32_t span = WrappingSub(hi, params.MinLevel);
  const std::int32_t range = WrappingAdd(span, 1);
  if (range <= 0) return params.MinLevel;
  const std::int32_t t = TruncateToInt32(UnitRandom(draw()) * static_cast<float>(range));
  return WrappingAdd(params.MinLevel, std::min(t, span));
}

// The same with the values in force and the platform's generator.
std::int32_t AdjustBaseLevel(std::int32_t rolled, std::int32_t ceiling);

}  // namespace Quillomarvence
