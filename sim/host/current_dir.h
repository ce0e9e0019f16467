// The server's current directory, what ArkApi::Tools::GetCurrentDir() returns.
#pragma once

#include <string>

namespace sim {

// Sets the directory exactly as given (no separator added or removed).
void SetCurrentDir(std::string directory);

// Back to the default: the process's working directory at the time of each call.
void ResetCurrentDir();

}  // namespace sim
