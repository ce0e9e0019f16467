// The three values that steer the base-level roll, and the document they were read from.
#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace Quillomarvence {

// Chance, MinLevel and MaxLevel as they are in force. No field is range-checked: any values are
// accepted and act as the roll defines for them.
struct LevelParameterSet {
  float Chance = 0.0f;
  std::int32_t MinLevel = 1;
  std::int32_t MaxLevel = 30;
};

// The values in force. Constant-initialised, so they hold their initial values before the plugin
// starts; only ApplyLevelParameters (and a reload that has to undo it) writes them.
extern LevelParameterSet LevelParameters;

// The JSON value most recently read from levels.json; null until the first read.
extern nlohmann::json ConfigDocument;

}  // namespace Quillomarvence
