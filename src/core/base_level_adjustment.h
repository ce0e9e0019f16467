// The adjustment the hook applies to one rolled base level, its draws passed in, in the server
// platform's arithmetic.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/level_parameters.h"

namespace Quillomarvence {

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

}  // namespace Quillomarvence
