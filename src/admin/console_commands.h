// The console commands "Quillomarvence.Reload" and "Quillomarvence.Params".
#pragma once

#include <string>

#include "core/level_parameters.h"
#include "host/game_types.h"

namespace Quillomarvence {

// Registers "Quillomarvence.Reload", then "Quillomarvence.Params", with the host.
void RegisterCommands();

// Unregisters "Quillomarvence.Reload", then "Quillomarvence.Params".
void UnregisterCommands();

// Rereads levels.json and puts its values into force, answering "Reloaded config" in green.
// A file that cannot be read, or whose values cannot be applied, is answered "Failed to reload
// config" in red and logged once; the values in force then stay exactly as they were. All three
// values are converted first and stored only when all converted, so a roll on another thread
// never sees a value of a failed reload.
void ReloadConfigCommand(APlayerController* player, FString* line, bool flag);

// Answers with the parameter line in blue.
void PrintParamsCommand(APlayerController* player, FString* line, bool flag);

// `chance` in general notation with six significant digits ("0.5", "1e-05", "1.23457e+06", "inf").
std::string FormatChance(float chance);

// "Chance <c>; MinLevel <min>; MaxLevel <max>".
std::string FormatParameterLine(const LevelParameterSet& params);

}  // namespace Quillomarvence
