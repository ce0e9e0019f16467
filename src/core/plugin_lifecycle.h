// Start-up and shutdown of the plugin, run by the library's attach and detach notifications.
#pragma once

namespace Quillomarvence {

// Creates the logger, reads and applies levels.json, registers the console commands and installs
// the hook, strictly in that order. A failure to read the file is logged and rethrown; any later
// failure leaves unlogged. The steps after the failing one do not run.
void LoadPlugin();

// Removes the hook, then the console commands. Keeps the values in force and the logger.
void UnloadPlugin();

}  // namespace Quillomarvence
