// The host's plugin loader: DIR/ArkApi/Plugins/<Name>/<Name>.so (.dll on Windows), attached by
// opening the library and detached by closing it, DIR being the host's current directory.
//
// A plugin's name is its folder's name in UTF-8, the console's and the log's text; it is compared
// as the file system compares names (without regard to case on Windows) and shown as the folder
// has it. One library file is one plugin, whatever names, links or letter case lead to it.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class Host;

struct PluginResult {
  bool ok = false;
  std::string message;  // one line: why it failed; empty on success
  std::string name;     // on success, the plugin's name as its folder has it
};

// A folder of the plugin folder that discovery leaves out, and why.
struct SkippedFolder {
  std::string path;    // as shown (UTF-8, the system's separators)
  std::string reason;  // e.g. "it holds no Name.dll"
};

// What the loader knows of a plugin found on disk.
enum class PluginState { kUnloaded, kLoaded, kFailed };

// Where a failed load failed: the system could not load the library file, the plugin's own
// start-up reported a failure (its levels.json, most often), or the file is a loaded plugin's.
enum class LoadFailure { kLibrary, kStartUp, kSameFile };

struct PluginStatus {
  std::string name;
  PluginState state = PluginState::kUnloaded;
  // For kFailed: the last failed load's reason, and where it failed.
  std::string failure;
  LoadFailure failed_in = LoadFailure::kStartUp;
  // The version its library carries (a Windows version resource, an ELF note on Linux), empty when
  // it has none: the loaded file's, or else the one on disk.
  std::string version;
};

class PluginLoader {
 public:
  explicit PluginLoader(Host& host) : host_(host) {}
  // Detaches every plugin still loaded.
  ~PluginLoader();
  PluginLoader(const PluginLoader&) = delete;
  PluginLoader& operator=(const PluginLoader&) = delete;

  // DIR/ArkApi/Plugins, DIR (Host::CurrentDir, narrow text) converted once, here.
  std::filesystem::path PluginsFolder() const;
  // DIR/ArkApi/Plugins/<name>/<name><extension>.
  std::filesystem::path PluginPath(const std::string& name) const;

  // Names of the plugins present on disk, sorted as names compare. A folder is left out, and
  // written with the reason into `skipped` if given, when its name cannot name a plugin (a
  // separator, "..", or on Windows a character the narrow code page cannot write: a plugin names
  // its files in it), when it holds no library named after it, or when its name differs from
  // another's only in letter case on Windows. A plugin folder that cannot be read is written
  // there too.
  std::vector<std::string> Discover(std::vector<SkippedFolder>* skipped = nullptr) const;

  // Loads one plugin, found by its folder's name as names compare. Fails (without touching
  // anything) for an invalid name or one already loaded, with the system's text when the library
  // cannot be opened, and when the library is one a loaded plugin already is ("plugin <name> is
  // the same file as plugin <other>, which is loaded": the reference the system handed back is
  // given back, and the loaded plugin keeps everything it has). A plugin whose entry
  // reported a failed start-up (ArkApi::ReportLoadFailure) is logged ("Failed to load plugin
  // <name>: <reason>"), rid of any hooks and commands it left, and closed again; that reason
  // counts also where the system then refused the library (a Windows DllMain that returned
  // FALSE), whose leftovers go without a call into its code. On Linux a file that is no whole
  // ELF shared object of this machine is refused before the system loader sees it. Traces
  // "host: loaded <name>" or "host: failed to load <name>: <text>". Logs, at info level, the
  // library it opens with its version, and the plugin loaded. Warns, on Windows, when the
  // plugin's folder lies beyond what the plugin's own narrow file opens reach (MAX_PATH).
  PluginResult Attach(const std::string& name);

  // Unloads a loaded plugin: its hooks' code is restored and its command handlers are dropped
  // before its library is closed, its detach notice then removes them from the registries, and
  // whatever it left is taken away with a warning.
  // Logs the plugin unloaded, with its version, at info level. Warns when the library is still
  // mapped afterwards. Traces
  // "host: unloaded <name> (FMemory outstanding <n>)".
  PluginResult Detach(const std::string& name);

  // Attaches every discovered plugin in name order; failures are logged and traced, not returned.
  // Every plugin folder Discover leaves out is named in a logged warning, with the reason.
  void AttachAll();
  // Detaches every loaded plugin, in reverse name order.
  void DetachAll();

  // Names of the loaded plugins, sorted.
  std::vector<std::string> Loaded() const;

  // Every plugin found on disk or attached since, with its state, sorted by name.
  std::vector<PluginStatus> Statuses() const;

  // A plugin's entry reports that its start-up failed (narrow text, as a plugin has it); the
  // first reason counts, converted to UTF-8 and otherwise kept as written (TextFromNarrow).
  void ReportLoadFailure(const std::string& reason);

 private:
  struct LoadedPlugin {
    void* handle;
    std::filesystem::path path;
    std::string version;  // as its file carried it when it was loaded
  };
  // Orders names as the file system compares them.
  struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };

  void RemoveLeftovers(const std::string& name, bool warn);
  void Close(const std::string& name, void* handle, const std::filesystem::path& path);
  PluginResult Fail(const std::string& name, std::string text, LoadFailure failed_in);
  // Warns when a file of the plugin's folder lies beyond what a narrow open reaches.
  void WarnOfNarrowLimit(const std::string& name, const std::filesystem::path& path);

  Host& host_;
  mutable std::recursive_mutex mutex_;  // a plugin's entry may call back into the host while held
  std::map<std::string, LoadedPlugin, NameLess> plugins_;
  struct Failure {
    std::string text;
    LoadFailure failed_in;
  };
  std::map<std::string, Failure, NameLess> failures_;  // the last failed load of each plugin
  // The plugin being opened right now, and the failure its entry reported, if any.
  std::optional<std::string> loading_;
  std::optional<std::string> failure_;
};

}  // namespace sim
