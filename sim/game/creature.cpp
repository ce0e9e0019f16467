// The creature and the game's roll function, compiled with room for a patch at its entry.
#include "sim/game/creature.h"

#include <atomic>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "host/host_extensions.h"
#include "sim/game/patchable.h"
#include "sim/game/roll_model.h"

namespace {

std::atomic<std::uint32_t> next_dino_id{1};

// The game's roll. noipa keeps every call a real call to this entry (with only noinline,
// interprocedural analysis folds it into callers and a patch would never be reached); the NOPs
// at the entry are the room a hook writes its jump into. Internal linkage, so every reference
// inside the host binds to this one definition and no PLT stub stands in for it.
SIM_PATCHABLE_FUNCTION int GameGetRandomBaseLevel(APrimalDinoCharacter* dino, float value) {
  dino->last_roll_value = value;
  ++dino->game_roll_count;
  std::int32_t level = sim::kLevelWithoutEntries;
  if (dino->forced_level) {
    level = *dino->forced_level;
  } else {
    const auto& list = dino->DinoBaseLevelWeightEntries;
    if (list.Data != nullptr && list.ArrayNum > 0) {
      const std::span entries(list.Data, static_cast<std::size_t>(list.ArrayNum));
      const int pick_draw = Platform::Rand();
      const int level_draw = Platform::Rand();
      level = sim::RollFromDraws(entries, pick_draw, level_draw);
    }
  }
  dino->last_game_level = level;
  return level;
}

}  // namespace

static_assert(std::is_standard_layout_v<APrimalDinoCharacter>);

APrimalDinoCharacter::APrimalDinoCharacter(std::span<const FDinoBaseLevelWeightEntry> entries,
                                           std::optional<std::int32_t> forced)
    : forced_level(forced), entry_storage(entries.begin(), entries.end()) {
  if (entry_storage.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("APrimalDinoCharacter: too many level-weight entries");
  }
  const std::uint32_t id = next_dino_id.fetch_add(1, std::memory_order_relaxed);
  DinoID1 = id;
  DinoID2 = ~id;
  DinoBaseLevelWeightEntries.Data = entry_storage.empty() ? nullptr : entry_storage.data();
  DinoBaseLevelWeightEntries.ArrayNum = static_cast<std::int32_t>(entry_storage.size());
  DinoBaseLevelWeightEntries.ArrayMax = static_cast<std::int32_t>(entry_storage.capacity());
}

std::int32_t APrimalDinoCharacter::GetRandomBaseLevel(float value) {
  return GameGetRandomBaseLevel(this, value);
}

namespace sim {

std::int32_t RollBaseLevel(APrimalDinoCharacter& dino, float value) {
  return GameGetRandomBaseLevel(&dino, value);
}

Game::GetRandomBaseLevelFn GetRandomBaseLevelFunction() { return &GameGetRandomBaseLevel; }

std::uint64_t WeightEntriesOffset() {
  return offsetof(APrimalDinoCharacter, DinoBaseLevelWeightEntries);
}

}  // namespace sim
