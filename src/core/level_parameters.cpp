// Storage of the values in force and of the configuration document.
#include "core/level_parameters.h"

#include <nlohmann/json.hpp>

namespace Quillomarvence {

constinit SharedLevelParameters LevelParameters{};

// Initialised before every other object of the library, and before the attach notification
// (whose constructor carries no priority) starts the plugin; destroyed after the logger, which
// is created during start-up.
__attribute__((init_priority(1000))) nlohmann::json ConfigDocument;

}  // namespace Quillomarvence
