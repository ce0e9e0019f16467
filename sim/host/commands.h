// The host's console-command registry (ArkApi::GetCommands()) and its dispatch of console lines.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/ark_api.h"

struct APlayerController;
struct FString;

namespace sim {

class Host;

class CommandRegistry final : public ArkApi::ICommands {
 public:
  explicit CommandRegistry(Host& host) : host_(host) {}
  CommandRegistry(const CommandRegistry&) = delete;
  CommandRegistry& operator=(const CommandRegistry&) = delete;

  // A second registration of a name (ASCII case-insensitive) replaces the first.
  void RegisterConsoleCommand(const FString& name, const ArkApi::ConsoleCommand& handler) override;
  bool UnregisterConsoleCommand(const FString& name) override;

  // Runs the command named by the first word of `line` (ASCII case-insensitive) with `controller`
  // (may be null), `text` (the game's FString of the whole line) and false. A std::exception or
  // other exception from the handler is logged as a host error line and goes no further. False when
  // no command of that name is registered.
  bool Dispatch(APlayerController* controller, std::string_view line, FString* text);

  // Whether a command named `word` is registered.
  bool Has(std::string_view word) const;

  // Names of the registered commands, as registered, in ASCII case-insensitive order.
  std::vector<std::string> Names() const;

  // Drops the handlers of every command registered while `owner` was the current plugin, while
  // keeping the commands recorded as its own: a plugin about to be unloaded has the host's copies
  // of its handlers (whose code is the plugin's) destroyed before its library is unmapped, and its
  // own UnregisterConsoleCommand calls still succeed. Commands whose handler was dropped are not
  // dispatched.
  void DropHandlersOwnedBy(const std::string& owner);

  // Lets go of the handlers of every command registered while `owner` was the current plugin
  // without running any of their code: for a library the system has unloaded already (a Windows
  // DllMain that refused its attach), whose code destroying them would run. Each is moved into
  // storage that is never freed: libstdc++ moves a std::function's target by its bytes or its
  // pointer, without a call into it. The commands stay recorded, as DropHandlersOwnedBy leaves
  // them.
  void AbandonHandlersOwnedBy(const std::string& owner);

  // Removes, without tracing, every command registered while `owner` was the current plugin
  // (handler dropped or not); returns their names.
  std::vector<std::string> RemoveOwnedBy(const std::string& owner);

  // Removes every command.
  void Clear();

 private:
  struct Command {
    std::string name;
    ArkApi::ConsoleCommand handler;
    std::string owner;
    bool dropped = false;  // handler dropped, waiting for its plugin to unregister it
  };

  Host& host_;
  mutable std::mutex mutex_;
  std::map<std::string, Command, std::less<>> commands_;  // by AsciiLower(name)
};

// The first word of `line`: up to the first space or tab after leading blanks.
std::string_view FirstWord(std::string_view line);

}  // namespace sim
