// Loading and unloading plugins, and the host's handling of a start-up a plugin reports as failed.
#include "sim/host/plugin_loader.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/system_text.h"
#include "sim/host/host.h"
#include "sim/host/plugin_owner.h"
#include "sim/host/shared_library.h"

namespace sim {
namespace fs = std::filesystem;
namespace {

bool ValidName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// A folder of the plugin folder, examined as discovery and loading both do.
struct Folder {
  std::string name;    // UTF-8, as the folder has it
  std::string reason;  // why it holds no plugin; empty when it does
  bool no_library = false;
};

Folder Examine(const fs::path& plugins, const fs::path& entry) {
  Folder folder{base::PathForMessage(entry), {}};
  if (!ValidName(folder.name)) {
    folder.reason = "its name cannot name a plugin";
  } else if (!base::NarrowFromPath(entry)) {
    folder.reason = base::NotInCodePageText("its name") + ", in which a plugin names its files";
  } else if (fs::path library = fs::path(entry) += PluginLibraryExtension();
             !IsRegularFile(plugins / entry / library)) {
    folder.reason = "it holds no " + base::PathForMessage(library);
    folder.no_library = true;
  }
  return folder;
}

// A version as the log shows it.
std::string VersionText(const std::string& version) {
  return version.empty() ? "no version" : "version " + version;
}

}  // namespace

bool PluginLoader::NameLess::operator()(const std::string& a, const std::string& b) const {
  return CompareNames(a, b) < 0;
}

PluginLoader::~PluginLoader() { DetachAll(); }

fs::path PluginLoader::PluginsFolder() const {
  const std::string directory = host_.CurrentDir();
  // Bytes that are no text in the code page name no folder.
  const std::optional<fs::path> root = base::PathFromNarrow(directory);
  return (root ? *root : fs::path(directory)) / "ArkApi" / "Plugins";
}

fs::path PluginLoader::PluginPath(const std::string& name) const {
  const fs::path folder = base::PathFromArgument(name);
  fs::path library = folder;
  library += PluginLibraryExtension();
  return PluginsFolder() / folder / library;
}

std::vector<std::string> PluginLoader::Discover(std::vector<SkippedFolder>* skipped) const {
  const fs::path plugins = PluginsFolder();
  std::vector<fs::path> entries;
  std::string error;
  if (!ListFolders(plugins, entries, error) && skipped != nullptr) {
    skipped->push_back({base::PathForMessage(plugins), "it cannot be read: " + error});
  }
  std::vector<std::string> names;
  for (const fs::path& entry : entries) {
    Folder folder = Examine(plugins, entry);
    if (folder.reason.empty()) {
      names.push_back(std::move(folder.name));
    } else if (skipped != nullptr) {
      skipped->push_back({base::PathForMessage(plugins / entry), std::move(folder.reason)});
    }
  }
  // Byte order first, so that of two names equal without regard to case the same one is kept
  // whatever order the system listed them in.
  std::sort(names.begin(), names.end());
  std::stable_sort(names.begin(), names.end(), NameLess());
  std::vector<std::string> kept;
  for (std::string& name : names) {
    if (!kept.empty() && CompareNames(kept.back(), name) == 0) {
      if (skipped != nullptr) {
        skipped->push_back(
            {base::PathForMessage(plugins / base::PathFromArgument(name)),
             "its name differs from plugin folder " + kept.back() + "'s only in letter case"});
      }
      continue;
    }
    kept.push_back(std::move(name));
  }
  return kept;
}

void PluginLoader::WarnOfNarrowLimit(const std::string& name, const fs::path& library) {
  const std::size_t limit = NarrowPathLimit();
  if (limit == 0) return;
  // The system's own rule for a folder: room for a separator and an 8.3 name below the limit.
  constexpr std::size_t kFileNameRoom = 1 + 12;
  std::error_code ignored;
  const fs::path folder = fs::absolute(library.parent_path(), ignored);
  const std::size_t length = folder.native().size();
  if (length + kFileNameRoom <= limit) return;
  host_.log().Log(
      spdlog::level::warn,
      fmt::format("Plugin {}: its folder {} is {} characters long; a narrow file open reaches "
                  "{} characters (MAX_PATH), so the plugin may fail to open its files there",
                  name, base::PathForMessage(folder), length, limit));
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
void PluginLoader::Close(const std::string& name, void* handle, const fs::path& path) {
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
    host_.log().Log(spdlog::level::warn, fmt::format("Plugin {} is still mapped after closing ({})",
                                                     name, base::PathForMessage(path)));
  }
}

PluginResult PluginLoader::Fail(const std::string& name, std::string text, LoadFailure failed_in) {
  host_.log().Log(spdlog::level::err, fmt::format("Failed to load plugin {}: {}", name, text));
  host_.Trace(fmt::format("host: failed to load {}: {}", name, text));
  failures_.insert_or_assign(name, Failure{text, failed_in});
  return {false, std::move(text), {}};
}

PluginResult PluginLoader::Attach(const std::string& typed) {
  std::lock_guard lock(mutex_);
  if (!ValidName(typed)) return {false, fmt::format("invalid plugin name '{}'", typed), {}};
  if (loading_) return {false, fmt::format("plugin {} is being loaded", *loading_), {}};

  // The folder the name names, as the file system compares names; of several that differ only in
  // letter case (a case-sensitive folder on Windows), the one written as typed, else the first.
  const fs::path plugins = PluginsFolder();
  std::vector<fs::path> entries;
  std::string ignored;
  ListFolders(plugins, entries, ignored);
  std::optional<fs::path> chosen;
  for (const fs::path& entry : entries) {
    const std::string entry_name = base::PathForMessage(entry);
    if (CompareNames(entry_name, typed) != 0) continue;
    const std::string chosen_name = chosen ? base::PathForMessage(*chosen) : std::string();
    if (!chosen || entry_name == typed || (chosen_name != typed && entry_name < chosen_name)) {
      chosen = entry;
    }
  }
  const std::optional<Folder> folder =
      chosen ? std::optional(Examine(plugins, *chosen)) : std::nullopt;
  if (!folder || folder->no_library) {
    return {
        false,
        fmt::format("no plugin {} (no file {})", typed, base::PathForMessage(PluginPath(typed))),
        {}};
  }
  const std::string name = folder->name;
  if (!folder->reason.empty()) {
    return {false, fmt::format("plugin {} cannot be loaded: {}", name, folder->reason), {}};
  }
  if (plugins_.contains(name)) return {false, fmt::format("plugin {} is already loaded", name), {}};

  const fs::path path = PluginPath(name);
  const std::string version = SharedLibraryVersion(path);
  host_.log().Log(spdlog::level::info,
                  fmt::format("Loading plugin {} ({}) from {}", name, VersionText(version),
                              base::PathForMessage(path)));
  WarnOfNarrowLimit(name, path);
  loading_ = name;
  void* handle = nullptr;
  std::string open_error;
  {
    PluginOwnerScope owner(name);
    handle = OpenSharedLibrary(path, open_error);
  }
  loading_.reset();
  // What the plugin's entry reported, taken whatever the outcome: the next load starts clean.
  const std::optional<std::string> reported = std::exchange(failure_, std::nullopt);
  if (handle == nullptr) {
    // A library whose entry ran and then refused the attach (a Windows DllMain that returns
    // FALSE) is unloaded already: what it installed goes without running its code.
    host_.commands().AbandonHandlersOwnedBy(name);
    RemoveLeftovers(name, false);
    if (reported) return Fail(name, *reported, LoadFailure::kStartUp);
    return Fail(name, open_error, LoadFailure::kLibrary);
  }
  // The system hands back the module it holds for the same file (a link, another letter case):
  // its entry did not run again, and the extra reference goes back at once.
  for (const auto& [held, plugin] : plugins_) {
    if (plugin.handle != handle) continue;
    std::string close_error;
    if (!CloseSharedLibrary(handle, close_error)) {
      host_.log().Log(spdlog::level::err,
                      fmt::format("Closing plugin {} failed: {}", name, close_error));
    }
    return Fail(name,
                fmt::format("plugin {} is the same file as plugin {}, which is loaded", name, held),
                LoadFailure::kSameFile);
  }
  if (reported) {
    // A failed plugin answers no command: the host takes away whatever it had installed before
    // failing, then closes the library (whose detach notice finds nothing left to remove).
    RemoveLeftovers(name, false);
    PluginResult result = Fail(name, *reported, LoadFailure::kStartUp);
    Close(name, handle, path);
    return result;
  }
  failures_.erase(name);
  plugins_.emplace(name, LoadedPlugin{handle, path, version});
  host_.log().Log(spdlog::level::info, fmt::format("Plugin {} loaded", name));
  host_.Trace("host: loaded " + name);
  return {true, {}, name};
}

PluginResult PluginLoader::Detach(const std::string& typed) {
  std::lock_guard lock(mutex_);
  const auto found = plugins_.find(typed);
  if (found == plugins_.end()) return {false, fmt::format("plugin {} is not loaded", typed), {}};
  const std::string name = found->first;
  const LoadedPlugin plugin = found->second;
  Close(name, plugin.handle, plugin.path);
  plugins_.erase(name);
  host_.log().Log(spdlog::level::info,
                  fmt::format("Plugin {} unloaded ({})", name, VersionText(plugin.version)));
  host_.Trace(fmt::format("host: unloaded {} (FMemory outstanding {})", name,
                          host_.fmemory().Counts().live_allocations));
  return {true, {}, name};
}

void PluginLoader::AttachAll() {
  std::vector<SkippedFolder> skipped;
  const std::vector<std::string> names = Discover(&skipped);
  for (const auto& folder : skipped) {
    host_.log().Log(spdlog::level::warn,
                    fmt::format("Plugin folder {} skipped: {}", folder.path, folder.reason));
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
  // The folders' own names first: a name kept from a load is shown as its folder has it.
  std::set<std::string, NameLess> names;
  for (const auto& name : Discover()) names.insert(name);
  for (const auto& [name, plugin] : plugins_) names.insert(name);
  for (const auto& [name, failure] : failures_) names.insert(name);
  std::vector<PluginStatus> statuses;
  for (const auto& name : names) {
    PluginStatus status{name, PluginState::kUnloaded, {}, LoadFailure::kStartUp, {}};
    fs::path path = PluginPath(name);
    if (const auto loaded = plugins_.find(name); loaded != plugins_.end()) {
      status.state = PluginState::kLoaded;
      path = loaded->second.path;
    } else if (const auto failed = failures_.find(name); failed != failures_.end()) {
      status.state = PluginState::kFailed;
      status.failure = failed->second.text;
      status.failed_in = failed->second.failed_in;
    }
    status.version = SharedLibraryVersion(path);
    statuses.push_back(std::move(status));
  }
  return statuses;
}

void PluginLoader::ReportLoadFailure(const std::string& narrow_reason) {
  // Into the host's text (UTF-8) once, here, and otherwise as the plugin wrote it: a reason is
  // text, not a path, so its slashes stay as they are.
  const std::string reason = base::TextFromNarrow(narrow_reason);
  std::lock_guard lock(mutex_);
  if (!loading_) {
    host_.log().Log(spdlog::level::err,
                    fmt::format("A plugin reported a failed load outside of loading: {}", reason));
    return;
  }
  if (!failure_) failure_ = reason;  // the first reason is the cause
}

}  // namespace sim
