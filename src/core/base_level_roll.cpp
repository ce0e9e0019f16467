// The pass over a creature's level-weight entries.
#include "core/base_level_roll.h"

namespace Quillomarvence {

std::int32_t EntryCeiling(const FDinoBaseLevelWeightEntry* entries, std::int32_t count) {
  std::int32_t ceiling = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const float upper = entries[i].BaseLevelMaxRange;
    if (upper > static_cast<float>(ceiling)) ceiling = TruncateToInt32(upper);
  }
  return ceiling;
}

}  // namespace Quillomarvence
