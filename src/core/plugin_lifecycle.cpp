// The order of start-up and shutdown.
#include "core/plugin_lifecycle.h"

#include <exception>

#include "admin/console_commands.h"
#include "core/base_level_hook.h"
#include "core/config_reader.h"
#include "core/plugin_log.h"

namespace Quillomarvence {

void LoadPlugin() {
  CreatePluginLogger();
  try {
    ReadConfigFile();
  } catch (const std::exception& error) {
    LogError(error.what());
    // Passes the failure on to AttachNotice, which reports it to the host and returns false.
    throw;
  }
  // Must precede the hook, or early rolls would use the initial Chance 0 and levels 1 to 30.
  ApplyLevelParameters();
  RegisterCommands();
  InstallBaseLevelHook();
}

void UnloadPlugin() {
  RemoveBaseLevelHook();
  UnregisterCommands();
}

}  // namespace Quillomarvence
