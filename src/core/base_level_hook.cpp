// The detour over the game's base-level roll, its hook, and the draws it takes from the platform.
#include "core/base_level_hook.h"

#include <string>

#include "core/base_level_adjustment.h"
#include "core/entry_ceiling.h"
#include "host/ark_api.h"
#include "host/host_extensions.h"

namespace Quillomarvence {
namespace {
constexpr const char* kRollFunction = "APrimalDinoCharacter.GetRandomBaseLevel";
constexpr const char* kEntriesMember = "APrimalDinoCharacter.DinoBaseLevelWeightEntries";
}  // namespace

constinit Game::GetRandomBaseLevelFn GameGetRandomBaseLevel = nullptr;

std::int32_t AdjustBaseLevel(std::int32_t rolled, std::int32_t ceiling) {
  // One load of each field for the whole decision, so it never mixes two values of one field.
  // A lambda, not a function pointer: the adjustment and its draws inline into the caller.
  return AdjustBaseLevel(rolled, ceiling, LevelParameters.Load(), [] { return Platform::Rand(); });
}

// Flattened: the adjustment is inlined, so the only calls left are the host's (the lookup, the
// draws), the pass, the game's roll and the name's allocation.
[[gnu::flatten]] int GetRandomBaseLevelDetour(APrimalDinoCharacter* dino, float value) {
  // The member is looked up on every call: the plugin keeps no address but its own slot.
  const std::uint64_t address = ArkApi::GetAddress(dino, kEntriesMember);
  const auto& entries = *reinterpret_cast<const TArray<FDinoBaseLevelWeightEntry>*>(address);
  const std::int32_t ceiling = EntryCeiling(entries.Data, entries.ArrayNum);
  const int rolled = GameGetRandomBaseLevel(dino, value);
  return AdjustBaseLevel(rolled, ceiling);
}

void InstallBaseLevelHook() {
  ArkApi::GetHooks().SetHook(kRollFunction, &GetRandomBaseLevelDetour, &GameGetRandomBaseLevel);
}

void RemoveBaseLevelHook() {
  ArkApi::GetHooks().DisableHook(kRollFunction, &GetRandomBaseLevelDetour);
}

}  // namespace Quillomarvence
