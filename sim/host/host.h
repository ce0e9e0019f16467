// The stand-in host: one object that owns every piece of the host's state, so a server or a test
// has exactly one place that sets it up and one that tears it down.
//
// The ArkApi:: functions a plugin calls forward to the current host. There is at most one host
// at a time; it is current from its construction to its destruction.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "sim/host/addresses.h"
#include "sim/host/commands.h"
#include "sim/host/fmemory_ledger.h"
#include "sim/host/hooks.h"
#include "sim/host/host_log.h"
#include "sim/host/plugin_loader.h"

namespace sim {

class Host {
 public:
  // Becomes the current host. Throws std::logic_error while another host is current.
  Host();
  // Unloads every plugin, restores every hook, unregisters every command, then stops being
  // current. Never throws: what cannot be undone is reported on standard error.
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The current host. Throws std::logic_error when there is none (a plugin calling the host
  // before the server has one, or after it is gone).
  static Host& Current();

  HostLog& log() { return log_; }
  FMemoryLedger& fmemory() { return fmemory_; }
  AddressTable& addresses() { return addresses_; }
  HookRegistry& hooks() { return hooks_; }
  CommandRegistry& commands() { return commands_; }
  PluginLoader& plugins() { return plugins_; }

  // The server's current directory, what ArkApi::Tools::GetCurrentDir() returns: as set, or else
  // the process's working directory at the time of the call. It is narrow text of the system
  // (base/system_text.h: the ANSI code page on Windows), as a plugin opens files by it.
  // CurrentDir throws std::runtime_error when the working directory has no such form.
  void SetCurrentDir(std::string directory);
  void ResetCurrentDir();
  std::string CurrentDir() const;

  // The trace: one line per host operation a plugin calls. Null (the default) turns it off; the
  // stream must outlive its use.
  void SetTraceStream(std::ostream* stream) { trace_.store(stream); }
  // Writes `line` and a line feed to the trace stream, if any, and flushes it.
  void Trace(std::string_view line) const;

 private:
  mutable std::mutex mutex_;  // guards current_dir_
  std::optional<std::string> current_dir_;
  std::atomic<std::ostream*> trace_{nullptr};
  // Constructed in this order and destroyed in reverse: the loader goes first, while the services
  // a plugin's detach calls are still there.
  HostLog log_;
  FMemoryLedger fmemory_;
  AddressTable addresses_;
  HookRegistry hooks_;
  CommandRegistry commands_;
  PluginLoader plugins_;
};

}  // namespace sim
