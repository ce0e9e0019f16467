// A test plugin that installs a hook and registers a command at attach and forgets both at
// detach: what the host must take away before the plugin's code is unmapped.
#include <string>

#include "host/ark_api.h"
#include "host/game_types.h"

namespace {

Game::GetRandomBaseLevelFn original = nullptr;

int PlusOne(APrimalDinoCharacter* dino, float value) { return original(dino, value) + 1; }

// The host keeps a copy of this handler; a lambda's std::function has its code in this library.
int calls = 0;

__attribute__((constructor)) void OnAttach() {
  static char16_t name[] = u"Forgetful.Cmd";
  const FString text{name, static_cast<std::int32_t>(sizeof name / sizeof name[0]), 0};
  ArkApi::GetCommands().RegisterConsoleCommand(FString{text.Data, text.ArrayNum, text.ArrayNum},
                                               [](APlayerController*, FString*, bool) { ++calls; });
  ArkApi::GetHooks().SetHook("APrimalDinoCharacter.GetRandomBaseLevel", &PlusOne, &original);
}

}  // namespace
