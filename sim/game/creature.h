// The stand-in game's creature and its base-level roll, the function plugins hook.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/game_types.h"

// A creature. The TArray header `DinoBaseLevelWeightEntries` points into storage the creature
// owns; plugins reach the header by name ("APrimalDinoCharacter.DinoBaseLevelWeightEntries").
struct APrimalDinoCharacter {
  // Copies `entries`. With `forced_level` the game's roll returns it without drawing.
  explicit APrimalDinoCharacter(std::span<const FDinoBaseLevelWeightEntry> entries = {},
                                std::optional<std::int32_t> forced_level = std::nullopt);
  APrimalDinoCharacter(const APrimalDinoCharacter&) = delete;
  APrimalDinoCharacter& operator=(const APrimalDinoCharacter&) = delete;

  // The game's roll (the hookable function) on this creature.
  std::int32_t GetRandomBaseLevel(float value);

  // Identity fields ahead of the entries, so the member's offset is not zero.
  std::uint32_t DinoID1 = 0;
  std::uint32_t DinoID2 = 0;
  TArray<FDinoBaseLevelWeightEntry> DinoBaseLevelWeightEntries{};

  std::optional<std::int32_t> forced_level;

  // Recorded by the game's own roll each time it runs: the value it was passed and the level it
  // rolled (before any plugin adjusted it), and how often it ran.
  std::optional<float> last_roll_value;
  std::optional<std::int32_t> last_game_level;
  std::int64_t game_roll_count = 0;

  // The entries' storage; DinoBaseLevelWeightEntries points into it. Public only so the type stays
  // standard-layout and the member's offset is well defined.
  std::vector<FDinoBaseLevelWeightEntry> entry_storage;
};

namespace sim {

// Name under which plugins hook and look up the roll.
inline constexpr const char* kGetRandomBaseLevelName = "APrimalDinoCharacter.GetRandomBaseLevel";
inline constexpr const char* kWeightEntriesName = "APrimalDinoCharacter.DinoBaseLevelWeightEntries";

// Calls the game's roll function the way the game does: a direct call, so an installed hook
// is reached.
std::int32_t RollBaseLevel(APrimalDinoCharacter& dino, float value);

// The roll function itself, as plugins see it through GetAddress.
Game::GetRandomBaseLevelFn GetRandomBaseLevelFunction();

// Offset of DinoBaseLevelWeightEntries inside the creature.
std::uint64_t WeightEntriesOffset();

}  // namespace sim
