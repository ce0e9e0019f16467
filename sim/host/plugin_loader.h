// The host's plugin loader: DIR/ArkApi/Plugins/<Name>/<Name>.so (.dll on Windows), attached by
// opening the library and detached by closing it, DIR being the host's current directory.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/host/host_api.h"

namespace sim {

class Host;

struct PluginResult {
  bool ok = false;
  std::string message;  // one line: why it failed; empty on success
};

// What the loader knows of a plugin found on disk.
enum class PluginState { kUnloaded, kLoaded, kFailed };

struct PluginStatus {
  std::string name;
  PluginState state = PluginState::kUnloaded;
  std::string failure;  // the last failed load's reason, for kFailed
  // The version its library carries (a Windows version resource), empty when it has none: the
  // loaded file's, or else the one on disk.
  std::string version;
};

class SIM_HOST_API PluginLoader {
 public:
  explicit PluginLoader(Host& host) : host_(host) {}
  // Detaches every plugin still loaded.
  ~PluginLoader();
  PluginLoader(const PluginLoader&) = delete;
  PluginLoader& operator=(const PluginLoader&) = delete;

  // DIR/ArkApi/Plugins/<name>/<name><extension>, narrow text as DIR is (Host::CurrentDir).
  std::string PluginPath(const std::string& name) const;

  // Names of the plugins present on disk, sorted. A plugin folder whose name has no narrow form
  // (in a legacy Windows code page) is left out; where it holds a plugin's library, its path is
  // written for a message into `unnamed`, if given.
  std::vector<std::string> Discover(std::vector<std::string>* unnamed = nullptr) const;

  // Loads one plugin. Fails (without touching anything) for an invalid name or one already
  // loaded, and with the system's text when the library cannot be opened. A plugin whose entry
  // reported a failed start-up (ArkApi::ReportLoadFailure) is logged ("Failed to load plugin
  // <name>: <reason>"), rid of any hooks and commands it left, and closed again. Traces
  // "host: loaded <name>" or "host: failed to load <name>: <text>".
  PluginResult Attach(const std::string& name);

  // Unloads a loaded plugin: its hooks' code is restored and its command handlers are dropped
  // before its library is closed, its detach notice then removes them from the registries, and
  // whatever it left is taken away with a warning.
  // Warns when the library is still mapped afterwards. Traces
  // "host: unloaded <name> (FMemory outstanding <n>)".
  PluginResult Detach(const std::string& name);

  // Attaches every discovered plugin in name order; failures are logged and traced, not returned.
  // A plugin folder Discover leaves out is named in a logged warning.
  void AttachAll();
  // Detaches every loaded plugin, in reverse name order.
  void DetachAll();

  // Names of the loaded plugins, sorted.
  std::vector<std::string> Loaded() const;

  // Every plugin found on disk or attached since, with its state, sorted by name.
  std::vector<PluginStatus> Statuses() const;

  // A plugin's entry reports that its start-up failed; the first reason counts.
  void ReportLoadFailure(const std::string& reason);

 private:
  struct LoadedPlugin {
    void* handle;
    std::string path;
  };

  void RemoveLeftovers(const std::string& name, bool warn);
  void Close(const std::string& name, void* handle, const std::string& path);
  PluginResult Fail(const std::string& name, std::string text);

  Host& host_;
  mutable std::recursive_mutex mutex_;  // a plugin's entry may call back into the host while held
  std::map<std::string, LoadedPlugin> plugins_;
  std::map<std::string, std::string> failures_;  // the last failed load of each plugin
  // The plugin being opened right now, and the failure its entry reported, if any.
  std::optional<std::string> loading_;
  std::optional<std::string> failure_;
};

}  // namespace sim
