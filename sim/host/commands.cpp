// The command registry: the host's own copies of names and handlers, keyed by the lower-case name.
#include "sim/host/commands.h"

#include <exception>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "host/ark_api.h"
#include "host/game_types.h"
#include "sim/game/game_text.h"
#include "sim/host/host_log.h"
#include "sim/host/plugin_owner.h"
#include "sim/host/trace.h"

namespace sim {
namespace {

struct Command {
  std::string name;
  ArkApi::ConsoleCommand handler;
  std::string owner;
};

struct CommandTable {
  std::mutex mutex;
  std::map<std::string, Command, std::less<>> commands;  // by AsciiLower(name)
};

CommandTable& Table() {
  static auto* table = new CommandTable;
  return *table;
}

std::string NarrowName(const FString& name) { return Utf16ToUtf8(FStringView(name)); }

std::string_view FirstWord(std::string_view line) {
  const auto begin = line.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  const auto end = line.find_first_of(" \t", begin);
  return line.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

class Commands final : public ArkApi::ICommands {
 public:
  void RegisterConsoleCommand(const FString& name, const ArkApi::ConsoleCommand& handler) override {
    std::string narrow = NarrowName(name);
    Trace("host: RegisterConsoleCommand " + narrow);
    CommandTable& table = Table();
    std::lock_guard lock(table.mutex);
    // A second registration of a name replaces the first.
    std::string key = AsciiLower(narrow);
    table.commands.insert_or_assign(std::move(key),
                                    Command{std::move(narrow), handler, CurrentPluginOwner()});
  }

  bool UnregisterConsoleCommand(const FString& name) override {
    const std::string narrow = NarrowName(name);
    Trace("host: UnregisterConsoleCommand " + narrow);
    CommandTable& table = Table();
    std::lock_guard lock(table.mutex);
    return table.commands.erase(AsciiLower(narrow)) > 0;
  }
};

Commands& TheCommands() {
  static auto* commands = new Commands;
  return *commands;
}

}  // namespace

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool DispatchConsoleCommand(APlayerController* controller, std::string_view line) {
  const std::string_view word = FirstWord(line);
  if (word.empty()) return false;
  Command command;
  {
    CommandTable& table = Table();
    std::lock_guard lock(table.mutex);
    const auto found = table.commands.find(AsciiLower(word));
    if (found == table.commands.end()) return false;
    // A copy, so the handler may unregister its own command while it runs.
    command = found->second;
  }
  ScopedFString text(line);
  PluginOwnerScope owner(command.owner);
  try {
    command.handler(controller, text.get(), false);
  } catch (const std::exception& error) {
    LogHost(spdlog::level::err, fmt::format("Console command {} failed: {}", command.name, error.what()));
  } catch (...) {
    LogHost(spdlog::level::err,
            fmt::format("Console command {} failed with an exception of unknown type", command.name));
  }
  return true;
}

std::vector<std::string> RegisteredConsoleCommands() {
  CommandTable& table = Table();
  std::lock_guard lock(table.mutex);
  std::vector<std::string> names;
  for (const auto& [key, command] : table.commands) names.push_back(command.name);
  return names;
}

std::vector<std::string> RemoveConsoleCommandsOwnedBy(const std::string& owner) {
  CommandTable& table = Table();
  std::lock_guard lock(table.mutex);
  std::vector<std::string> removed;
  for (auto it = table.commands.begin(); it != table.commands.end();) {
    if (it->second.owner == owner) {
      removed.push_back(it->second.name);
      it = table.commands.erase(it);
    } else {
      ++it;
    }
  }
  return removed;
}

}  // namespace sim

namespace ArkApi {

ICommands& GetCommands() { return sim::TheCommands(); }

}  // namespace ArkApi
