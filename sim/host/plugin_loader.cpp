// Loading and unloading plugins, and the host's handling of a start-up a plugin reports as failed.
#include "sim/host/plugin_loader.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "sim/host/host.h"
#include "sim/host/plugin_owner.h"
#include "sim/host/shared_library.h"
#include "sim/text/system_text.h"

namespace sim {
namespace {

bool ValidName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

// Whether narrow text names a regular file.
bool IsRegularFile(const std::string& narrow_path) {
  const std::optional<std::filesystem::path> path = PathFromNarrow(narrow_path);
  std::error_code error;
  return path && std::filesystem::is_regular_file(*path, error);
}

}  // namespace

PluginLoader::~PluginLoader() { DetachAll(); }

std::string PluginLoader::PluginPath(const std::string& name) const {
  return host_.CurrentDir() + "/ArkApi/Plugins/" + name + "/" + name + PluginLibraryExtension();
}

std::vector<std::string> PluginLoader::Discover(std::vector<std::string>* unnamed) const {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  const std::optional<fs::path> folder = PathFromNarrow(host_.CurrentDir() + "/ArkApi/Plugins");
  if (!folder) return names;
  std::error_code error;
  for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path entry = it->path();
    const std::optional<std::string> name = NarrowFromPath(entry.filename());
    if (!name) {
      // Only a folder that holds a plugin's library is worth a word.
      fs::path library = entry / entry.filename();
      library += PluginLibraryExtension();
      std::error_code ignored;
      if (unnamed != nullptr && fs::is_regular_file(library, ignored)) {
        unnamed->push_back(PathForMessage(entry));
      }
      continue;
    }
    if (ValidName(*name) && IsRegularFile(PluginPath(*name))) names.push_back(*name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Takes away what a plugin left installed; `warn` when its detach should have done so.
void PluginLoader::RemoveLeftovers(const std::string& name, bool warn) {
  for (const auto& hook : host_.hooks().RemoveOwnedBy(name)) {
    if (warn)
      host_.log().Log(spdlog::level::warn,
                      fmt::format("Plugin {} left hook {} installed; removed it", name, hook));
  }
  for (const auto& command : host_.commands().RemoveOwnedBy(name)) {
    if (warn) {
      host_.log().Log(
          spdlog::level::warn,
          fmt::format("Plugin {} left console command {} registered; removed it", name, command));
    }
  }
}

// Nothing may run the code of a library that is gone: the plugin's hooks get the game's own code
// back and the host's copies of its command handlers are destroyed before the library is closed;
// its detach notice then only unregisters them, and what it forgot is taken away with a warning.
void PluginLoader::Close(const std::string& name, void* handle, const std::string& path) {
  host_.hooks().UnhookOwnedBy(name);
  host_.commands().DropHandlersOwnedBy(name);
  std::string close_error;
  {
    PluginOwnerScope owner(name);
    if (!CloseSharedLibrary(handle, close_error)) {
      host_.log().Log(spdlog::level::err,
                      fmt::format("Closing plugin {} failed: {}", name, close_error));
    }
  }
  RemoveLeftovers(name, true);
  if (SharedLibraryStillLoaded(path)) {
    host_.log().Log(spdlog::level::warn,
                    fmt::format("Plugin {} is still mapped after closing ({})", name, path));
  }
}

PluginResult PluginLoader::Fail(const std::string& name, std::string text) {
  host_.log().Log(spdlog::level::err, fmt::format("Failed to load plugin {}: {}", name, text));
  host_.Trace(fmt::format("host: failed to load {}: {}", name, text));
  failures_.insert_or_assign(name, text);
  return {false, std::move(text)};
}

PluginResult PluginLoader::Attach(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (!ValidName(name)) return {false, fmt::format("invalid plugin name '{}'", name)};
  if (plugins_.contains(name)) return {false, fmt::format("plugin {} is already loaded", name)};
  if (loading_) return {false, fmt::format("plugin {} is being loaded", *loading_)};

  const std::string path = PluginPath(name);
  if (!IsRegularFile(path)) return {false, fmt::format("no plugin {} (no file {})", name, path)};

  loading_ = name;
  failure_.reset();
  void* handle = nullptr;
  std::string open_error;
  {
    PluginOwnerScope owner(name);
    handle = OpenSharedLibrary(path, open_error);
  }
  loading_.reset();
  if (handle == nullptr) {
    RemoveLeftovers(name, false);
    return Fail(name, open_error);
  }
  if (failure_) {
    const std::string reason = *std::exchange(failure_, std::nullopt);
    // A failed plugin answers no command: the host takes away whatever it had installed before
    // failing, then closes the library (whose detach notice finds nothing left to remove).
    RemoveLeftovers(name, false);
    PluginResult result = Fail(name, reason);
    Close(name, handle, path);
    return result;
  }
  failures_.erase(name);
  plugins_.emplace(name, LoadedPlugin{handle, path});
  host_.Trace("host: loaded " + name);
  return {true, {}};
}

PluginResult PluginLoader::Detach(const std::string& name) {
  std::lock_guard lock(mutex_);
  const auto found = plugins_.find(name);
  if (found == plugins_.end()) return {false, fmt::format("plugin {} is not loaded", name)};
  const LoadedPlugin plugin = found->second;
  Close(name, plugin.handle, plugin.path);
  plugins_.erase(name);
  host_.Trace(fmt::format("host: unloaded {} (FMemory outstanding {})", name,
                          host_.fmemory().Counts().live_allocations));
  return {true, {}};
}

void PluginLoader::AttachAll() {
  std::vector<std::string> unnamed;
  const std::vector<std::string> names = Discover(&unnamed);
  for (const auto& folder : unnamed) {
    host_.log().Log(spdlog::level::warn, fmt::format("Plugin folder {} skipped: {}", folder,
                                                     NotInCodePageText("its name")));
  }
  for (const auto& name : names) Attach(name);
}

void PluginLoader::DetachAll() {
  const std::vector<std::string> names = Loaded();
  for (auto it = names.rbegin(); it != names.rend(); ++it) Detach(*it);
}

std::vector<std::string> PluginLoader::Loaded() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [name, plugin] : plugins_) names.push_back(name);
  return names;
}

std::vector<PluginStatus> PluginLoader::Statuses() const {
  std::lock_guard lock(mutex_);
  std::set<std::string> names;
  for (const auto& name : Discover()) names.insert(name);
  for (const auto& [name, plugin] : plugins_) names.insert(name);
  for (const auto& [name, reason] : failures_) names.insert(name);
  std::vector<PluginStatus> statuses;
  for (const auto& name : names) {
    PluginStatus status{name, PluginState::kUnloaded, {}, {}};
    std::string path = PluginPath(name);
    if (const auto loaded = plugins_.find(name); loaded != plugins_.end()) {
      status.state = PluginState::kLoaded;
      path = loaded->second.path;
    } else if (const auto failed = failures_.find(name); failed != failures_.end()) {
      status.state = PluginState::kFailed;
      status.failure = failed->second;
    }
    status.version = SharedLibraryVersion(path);
    statuses.push_back(std::move(status));
  }
  return statuses;
}

void PluginLoader::ReportLoadFailure(const std::string& reason) {
  std::lock_guard lock(mutex_);
  if (!loading_) {
    host_.log().Log(spdlog::level::err,
                    fmt::format("A plugin reported a failed load outside of loading: {}", reason));
    return;
  }
  if (!failure_) failure_ = reason;  // the first reason is the cause
}

}  // namespace sim
