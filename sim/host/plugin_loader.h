// The host's plugin loader: DIR/ArkApi/Plugins/<Name>/<Name>.so, attached with dlopen and detached
// with dlclose, DIR being ArkApi::Tools::GetCurrentDir().
#pragma once

#include <string>
#include <vector>

namespace sim {

struct PluginResult {
  bool ok = false;
  std::string message;  // one line: why it failed; empty on success
};

// DIR/ArkApi/Plugins/<name>/<name>.so
std::string PluginPath(const std::string& name);

// Names of the plugins present on disk, sorted.
std::vector<std::string> DiscoverPlugins();

// Loads one plugin. Fails (without touching anything) for an invalid name or one already loaded,
// and with dlerror's text when dlopen fails. A plugin whose entry reported a failed start-up
// (ArkApi::ReportLoadFailure) is logged ("Failed to load plugin <name>: <reason>"), rid of any
// hooks and commands it left, and closed again. Traces "host: loaded <name>" or
// "host: failed to load <name>: <text>".
PluginResult AttachPlugin(const std::string& name);

// Unloads a loaded plugin with dlclose, takes away (with a warning) hooks and commands it left,
// and warns when the library is still mapped afterwards. Traces
// "host: unloaded <name> (FMemory outstanding <n>)".
PluginResult DetachPlugin(const std::string& name);

// Attaches every discovered plugin in name order; failures are logged and traced, not returned.
void AttachAllPlugins();

// Detaches every loaded plugin, in reverse name order.
void DetachAllPlugins();

// Names of the loaded plugins, sorted.
std::vector<std::string> LoadedPlugins();

}  // namespace sim
