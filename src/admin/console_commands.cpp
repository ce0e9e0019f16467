// Handlers and registration of the plugin's console commands.
#include "admin/console_commands.h"

#include <exception>

#include <fmt/format.h>

#include "admin/chat.h"
#include "admin/game_string.h"
#include "core/config_reader.h"
#include "core/plugin_log.h"
#include "host/ark_api.h"

namespace Quillomarvence {
namespace {

constexpr const char* kReloadCommand = "Quillomarvence.Reload";
constexpr const char* kParamsCommand = "Quillomarvence.Params";

// Handlers get the issuing player's controller as the game's base class; it is the player's
// AShooterPlayerController.
AShooterPlayerController* AsShooterController(APlayerController* player) {
  return reinterpret_cast<AShooterPlayerController*>(player);
}

void Register(const char* name, void (*handler)(APlayerController*, FString*, bool)) {
  ScopedGameString text(name);
  ArkApi::GetCommands().RegisterConsoleCommand(text.get(), ArkApi::ConsoleCommand(handler));
}

void Unregister(const char* name) {
  ScopedGameString text(name);
  ArkApi::GetCommands().UnregisterConsoleCommand(text.get());
}

void AnswerReloadFailure(AShooterPlayerController* controller, const std::exception& error) {
  SendChatToPlayer(controller, kRed, "Failed to reload config");
  LogError(error.what());
}

}  // namespace

void RegisterCommands() {
  Register(kReloadCommand, &ReloadConfigCommand);
  Register(kParamsCommand, &PrintParamsCommand);
}

void UnregisterCommands() {
  Unregister(kReloadCommand);
  Unregister(kParamsCommand);
}

void ReloadConfigCommand(APlayerController* player, FString* /*line*/, bool /*flag*/) {
  AShooterPlayerController* controller = AsShooterController(player);
  try {
    ReadConfigFile();
  } catch (const std::exception& error) {
    AnswerReloadFailure(controller, error);
    return;
  }
  // All three values are converted before any is put in force: a document that parsed but cannot
  // be applied changes none of them, not even for a moment, while the game thread rolls.
  LevelParameterSet values;
  try {
    values = ConvertLevelParameters(ConfigDocument);
  } catch (const std::exception& error) {
    AnswerReloadFailure(controller, error);
    return;
  }
  LevelParameters.Store(values);
  SendChatToPlayer(controller, kGreen, "Reloaded config");
}

void PrintParamsCommand(APlayerController* player, FString* /*line*/, bool /*flag*/) {
  SendChatToPlayer(AsShooterController(player), kBlue, FormatParameterLine(LevelParameters.Load()));
}

std::string FormatChance(float chance) {
  // Widened exactly to double; {:g} rounds to six significant digits and picks plain or
  // exponent notation by the decimal exponent of the rounded value.
  return fmt::format("{:g}", static_cast<double>(chance));
}

std::string FormatParameterLine(const LevelParameterSet& params) {
  return fmt::format("Chance {}; MinLevel {}; MaxLevel {}", FormatChance(params.Chance),
                     params.MinLevel, params.MaxLevel);
}

}  // namespace Quillomarvence
