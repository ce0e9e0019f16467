// Loading and unloading plugins, and the host's handling of a start-up a plugin reports as failed.
#include "sim/host/plugin_loader.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "host/ark_api.h"
#include "sim/game/fmemory.h"
#include "sim/host/commands.h"
#include "sim/host/hooks.h"
#include "sim/host/host_log.h"
#include "sim/host/plugin_owner.h"
#include "sim/host/trace.h"

namespace sim {
namespace {

struct Loaded {
  void* handle;
  std::string path;
};

struct Loader {
  std::recursive_mutex mutex;  // a plugin's entry may call back into the host while held
  std::map<std::string, Loaded> plugins;
  // The plugin being opened right now, and the failure its entry reported, if any.
  std::optional<std::string> loading;
  std::optional<std::string> failure;
};

Loader& TheLoader() {
  static auto* loader = new Loader;
  return *loader;
}

bool ValidName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

std::string DlError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown dlopen error";
}

// Warns when the library at `path` is still mapped after its last dlclose.
void CheckGone(const std::string& name, const std::string& path) {
  void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (still == nullptr) return;
  dlclose(still);
  LogHost(spdlog::level::warn,
          fmt::format("Plugin {} is still mapped after dlclose ({})", name, path));
}

// Takes away what a plugin left installed; `warn` when its detach should have done so.
void RemoveLeftovers(const std::string& name, bool warn) {
  for (const auto& hook : RemoveHooksOwnedBy(name)) {
    if (warn) LogHost(spdlog::level::warn, fmt::format("Plugin {} left hook {} installed; removed it", name, hook));
  }
  for (const auto& command : RemoveConsoleCommandsOwnedBy(name)) {
    if (warn) {
      LogHost(spdlog::level::warn,
              fmt::format("Plugin {} left console command {} registered; removed it", name, command));
    }
  }
}

PluginResult Fail(const std::string& name, std::string text) {
  LogHost(spdlog::level::err, fmt::format("Failed to load plugin {}: {}", name, text));
  Trace(fmt::format("host: failed to load {}: {}", name, text));
  return {false, std::move(text)};
}

}  // namespace

std::string PluginPath(const std::string& name) {
  return ArkApi::Tools::GetCurrentDir() + "/ArkApi/Plugins/" + name + "/" + name + ".so";
}

std::vector<std::string> DiscoverPlugins() {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  const fs::path folder = fs::path(ArkApi::Tools::GetCurrentDir() + "/ArkApi/Plugins");
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (ValidName(name) && fs::is_regular_file(PluginPath(name), error)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

PluginResult AttachPlugin(const std::string& name) {
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.mutex);
  if (!ValidName(name)) return {false, fmt::format("invalid plugin name '{}'", name)};
  if (loader.plugins.contains(name)) return {false, fmt::format("plugin {} is already loaded", name)};
  if (loader.loading) return {false, fmt::format("plugin {} is being loaded", *loader.loading)};

  const std::string path = PluginPath(name);
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    return {false, fmt::format("no plugin {} (no file {})", name, path)};
  }

  loader.loading = name;
  loader.failure.reset();
  void* handle = nullptr;
  {
    PluginOwnerScope owner(name);
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  loader.loading.reset();
  if (handle == nullptr) {
    RemoveLeftovers(name, false);
    return Fail(name, DlError());
  }
  if (loader.failure) {
    const std::string reason = *std::exchange(loader.failure, std::nullopt);
    // The entry does nothing on detach after a failed start-up, so the host takes away whatever
    // it had installed before failing; a failed plugin answers no command.
    RemoveLeftovers(name, false);
    PluginResult result = Fail(name, reason);
    {
      PluginOwnerScope owner(name);
      dlclose(handle);
    }
    CheckGone(name, path);
    return result;
  }
  loader.plugins.emplace(name, Loaded{handle, path});
  Trace("host: loaded " + name);
  return {true, {}};
}

PluginResult DetachPlugin(const std::string& name) {
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.mutex);
  const auto found = loader.plugins.find(name);
  if (found == loader.plugins.end()) return {false, fmt::format("plugin {} is not loaded", name)};
  const Loaded plugin = found->second;
  loader.plugins.erase(found);
  {
    PluginOwnerScope owner(name);
    if (dlclose(plugin.handle) != 0) {
      LogHost(spdlog::level::err, fmt::format("dlclose of plugin {} failed: {}", name, DlError()));
    }
  }
  RemoveLeftovers(name, true);
  CheckGone(name, plugin.path);
  Trace(fmt::format("host: unloaded {} (FMemory outstanding {})", name,
                    GetFMemoryCounts().live_allocations));
  return {true, {}};
}

void AttachAllPlugins() {
  for (const auto& name : DiscoverPlugins()) AttachPlugin(name);
}

void DetachAllPlugins() {
  const std::vector<std::string> names = LoadedPlugins();
  for (auto it = names.rbegin(); it != names.rend(); ++it) DetachPlugin(*it);
}

std::vector<std::string> LoadedPlugins() {
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.mutex);
  std::vector<std::string> names;
  for (const auto& [name, plugin] : loader.plugins) names.push_back(name);
  return names;
}

}  // namespace sim

namespace ArkApi {

void ReportLoadFailure(const std::string& reason) {
  sim::Loader& loader = sim::TheLoader();
  std::lock_guard lock(loader.mutex);
  if (!loader.loading) {
    sim::LogHost(spdlog::level::err,
                 fmt::format("A plugin reported a failed load outside of loading: {}", reason));
    return;
  }
  if (!loader.failure) loader.failure = reason;  // the first reason is the cause
}

}  // namespace ArkApi
