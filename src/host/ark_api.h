// The plugin host's services as a plugin sees them: hooks, console commands, name lookup,
// the server's current directory and the shared log sinks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/fwd.h>

#include "host/api_export.h"

struct FString;
struct APlayerController;

namespace ArkApi {

// Routes calls of the game's own functions to plugin detours. Install and remove hooks on the
// game thread (a plugin's attach and detach, or its console commands, run there), while nothing
// executes the hooked function: the host rewrites its entry and the detours' slots with plain
// writes, so a call on another thread meanwhile could find them half-written.
class ARKAPI_API IHooks {
 public:
  virtual ~IHooks() = default;

  // Patches the game function `name` so that its calls reach `detour`, and stores in `*original`
  // a callable that runs what the call reached before: the hook installed before this one on the
  // same function, or the game's own body. Refused (false) when `detour` already hooks `name`.
  virtual bool InstallHook(const std::string& name, void* detour, void** original) = 0;

  // Takes `detour` off the game function `name`; the hooks left on it are linked up again, and
  // the game's own code is back once none is left. False when `detour` does not hook `name`.
  virtual bool RemoveHook(const std::string& name, void* detour) = 0;

  // Typed forms of the two calls above, so callers need no casts of their own.
  template <typename Function>
  bool SetHook(const std::string& name, Function* detour, Function** original) {
    return InstallHook(name, reinterpret_cast<void*>(detour), reinterpret_cast<void**>(original));
  }
  template <typename Function>
  bool DisableHook(const std::string& name, Function* detour) {
    return RemoveHook(name, reinterpret_cast<void*>(detour));
  }
};

// Handler of a console command: the issuing player's controller (null when no player issued
// it), the whole console line, and a flag the host passes as false.
using ConsoleCommand = std::function<void(APlayerController*, FString*, bool)>;

// Dispatches players' console input to the commands plugins register.
class ARKAPI_API ICommands {
 public:
  virtual ~ICommands() = default;

  // The host keeps copies of `name` and `handler`; the caller may release both on return.
  virtual void RegisterConsoleCommand(const FString& name, const ConsoleCommand& handler) = 0;

  // False when no command of that name is registered.
  virtual bool UnregisterConsoleCommand(const FString& name) = 0;
};

ARKAPI_API IHooks& GetHooks();
ARKAPI_API ICommands& GetCommands();

// Address of the game function `name` ("Class.Function"). Every name is expected to resolve:
// the host fails loudly, naming it, for one it does not know.
ARKAPI_API void* GetAddress(const std::string& name);

// Address of the member `name` ("Class.Member") inside `object`, as an unsigned 64-bit integer.
ARKAPI_API std::uint64_t GetAddress(const void* object, const std::string& name);

// The host's shared log sinks. Each sink takes one finished line as its message and writes it as
// it is: loggers render their lines themselves, so a logger never needs to touch a sink's
// pattern. Sinks the host adds later are not in a copy taken earlier.
ARKAPI_API const std::vector<std::shared_ptr<spdlog::sinks::sink>>& GetLogSinks();

namespace Tools {
// The server's current directory, with no trailing separator added or removed.
ARKAPI_API std::string GetCurrentDir();
}  // namespace Tools

}  // namespace ArkApi
