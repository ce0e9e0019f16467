// The host's console-command registry (ArkApi::GetCommands()) and its dispatch of console lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct APlayerController;

namespace sim {

// Runs the command named by the first word of `line` (ASCII case-insensitive) with `controller`
// (may be null), an FString of the whole line from FMemory (freed right after the call) and false.
// A std::exception or other exception from the handler is logged as a host error line and goes no
// further. False when no command of that name is registered.
bool DispatchConsoleCommand(APlayerController* controller, std::string_view line);

// Names of the registered commands, as registered, in ASCII case-insensitive order.
std::vector<std::string> RegisteredConsoleCommands();

// Removes, without tracing, every command registered while `owner` was the current plugin;
// returns their names.
std::vector<std::string> RemoveConsoleCommandsOwnedBy(const std::string& owner);

// ASCII lower case of `text`; other bytes are kept.
std::string AsciiLower(std::string_view text);

}  // namespace sim
