// The ceiling of a creature's level-weight entries, the upper bound the adjustment raises to.
#pragma once

#include <cstdint>

#include "host/game_types.h"

namespace Quillomarvence {

// The largest of 0 and the entries' upper bounds (third floats) truncated toward zero, scanning
// in order and raising only on a float comparison that holds (so NaN never raises it). An upper
// bound of 2^31 or more, or +infinity, truncates to INT32_MIN as on the server's platform.
std::int32_t EntryCeiling(const FDinoBaseLevelWeightEntry* entries, std::int32_t count);

}  // namespace Quillomarvence
