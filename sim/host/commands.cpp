// The command registry: the host's own copies of names and handlers, keyed by the lower-case name.
#include "sim/host/commands.h"

#include <exception>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "base/utf.h"
#include "host/game_types.h"
#include "sim/host/fstring_view.h"
#include "sim/host/host.h"
#include "sim/host/plugin_owner.h"

namespace sim {
namespace {

std::string NarrowName(const FString& name) { return base::Utf16ToUtf8(FStringView(name)); }

}  // namespace

std::string_view FirstWord(std::string_view line) {
  const auto begin = line.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  const auto end = line.find_first_of(" \t", begin);
  return line.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

void CommandRegistry::RegisterConsoleCommand(const FString& name,
                                             const ArkApi::ConsoleCommand& handler) {
  std::string narrow = NarrowName(name);
  host_.Trace("host: RegisterConsoleCommand " + narrow);
  std::string key = base::AsciiLower(narrow);
  std::lock_guard lock(mutex_);
  commands_.insert_or_assign(std::move(key),
                             Command{std::move(narrow), handler, CurrentPluginOwner()});
}

bool CommandRegistry::UnregisterConsoleCommand(const FString& name) {
  const std::string narrow = NarrowName(name);
  host_.Trace("host: UnregisterConsoleCommand " + narrow);
  std::lock_guard lock(mutex_);
  return commands_.erase(base::AsciiLower(narrow)) > 0;
}

bool CommandRegistry::Dispatch(APlayerController* controller, std::string_view line,
                               FString* text) {
  const std::string_view word = FirstWord(line);
  if (word.empty()) return false;
  Command command;
  {
    std::lock_guard lock(mutex_);
    const auto found = commands_.find(base::AsciiLower(word));
    if (found == commands_.end() || found->second.dropped) return false;
    // A copy, so the handler may unregister its own command while it runs.
    command = found->second;
  }
  PluginOwnerScope owner(command.owner);
  try {
    command.handler(controller, text, false);
  } catch (const std::exception& error) {
    host_.log().Log(spdlog::level::err,
                    fmt::format("Console command {} failed: {}", command.name, error.what()));
  } catch (...) {
    host_.log().Log(
        spdlog::level::err,
        fmt::format("Console command {} failed with an exception of unknown type", command.name));
  }
  return true;
}

bool CommandRegistry::Has(std::string_view word) const {
  std::lock_guard lock(mutex_);
  const auto found = commands_.find(base::AsciiLower(word));
  return found != commands_.end() && !found->second.dropped;
}

std::vector<std::string> CommandRegistry::Names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [key, command] : commands_) {
    if (!command.dropped) names.push_back(command.name);
  }
  return names;
}

void CommandRegistry::DropHandlersOwnedBy(const std::string& owner) {
  std::lock_guard lock(mutex_);
  for (auto& [key, command] : commands_) {
    if (command.owner != owner) continue;
    command.handler = nullptr;
    command.dropped = true;
  }
}

namespace {

// Handlers whose library is gone: kept for the life of the process and never destroyed, reachable
// from here so that a leak checker sees them as kept, not lost.
void KeepForever(ArkApi::ConsoleCommand handler) {
  static std::mutex mutex;
  static auto* const kept = new std::vector<ArkApi::ConsoleCommand*>();
  std::lock_guard lock(mutex);
  kept->push_back(new ArkApi::ConsoleCommand(std::move(handler)));
}

}  // namespace

void CommandRegistry::AbandonHandlersOwnedBy(const std::string& owner) {
  std::lock_guard lock(mutex_);
  for (auto& [key, command] : commands_) {
    if (command.owner != owner) continue;
    // Never freed: its code is gone. The moved-from handler is empty, so destroying it later
    // runs nothing of the library's.
    KeepForever(std::move(command.handler));
    command.dropped = true;
  }
}

std::vector<std::string> CommandRegistry::RemoveOwnedBy(const std::string& owner) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> removed;
  for (auto it = commands_.begin(); it != commands_.end();) {
    if (it->second.owner == owner) {
      removed.push_back(it->second.name);
      it = commands_.erase(it);
    } else {
      ++it;
    }
  }
  return removed;
}

void CommandRegistry::Clear() {
  std::lock_guard lock(mutex_);
  commands_.clear();
}

}  // namespace sim
