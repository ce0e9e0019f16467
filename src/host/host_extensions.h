// What this plugin needs beyond the host's documented interface (ark_api.h). A port of the plugin
// to another host provides exactly these two services there; nothing else in src/ assumes more.
#pragma once

#include <string>

#include "host/api_export.h"

namespace ArkApi {

// Tells the host that this plugin's start-up failed with `reason`. A library entry that cannot let
// an exception out (its attach notification) reports through this; the host logs the reason and
// unloads the plugin.
ARKAPI_API void ReportLoadFailure(const std::string& reason);

}  // namespace ArkApi

namespace Platform {

// Largest result of Rand().
inline constexpr int kRandMax = 32767;

// Next result, 0..kRandMax, of the C runtime's generator as the game server's platform has it:
// per thread, never seeded by plugins, its state the process's, so reloading a plugin does not
// restart the sequence.
ARKAPI_API int Rand();

}  // namespace Platform
