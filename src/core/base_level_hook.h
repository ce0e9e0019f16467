// The hook over the game's base-level roll.
#pragma once

#include <cstdint>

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

// AdjustBaseLevel (core/base_level_adjustment.h) with the values in force and the platform's
// generator.
std::int32_t AdjustBaseLevel(std::int32_t rolled, std::int32_t ceiling);

}  // namespace Quillomarvence
