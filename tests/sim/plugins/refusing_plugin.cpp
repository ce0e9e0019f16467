// A test plugin whose start-up installs a hook and registers a command, reports a failure and
// forgets both at detach; on Windows its DllMain then refuses the attach, so that the system does
// not load it at all: what the host must clean up after a library that never loaded.
#include <memory>
#include <string>

#include "host/ark_api.h"
#include "host/game_types.h"
#include "host/host_extensions.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

Game::GetRandomBaseLevelFn original = nullptr;

// Armed once the host holds its copy of the command's handler: destroying that copy then asks the
// host for its sinks, which the host's trace shows ("host: GetLogSinks"). On Windows the library
// is gone before the host could destroy it, and it must not.
bool armed = false;
struct Witness {
  ~Witness() {
    if (armed) ArkApi::GetLogSinks();
  }
};

int PlusTwo(APrimalDinoCharacter* dino, float value) { return original(dino, value) + 2; }

__attribute__((constructor)) void OnAttach() {
  static char16_t name[] = u"Refusing.Cmd";
  const FString text{name, static_cast<std::int32_t>(sizeof name / sizeof name[0]), 0};
  {
    const auto witness = std::make_shared<Witness>();
    ArkApi::GetCommands().RegisterConsoleCommand(FString{text.Data, text.ArrayNum, text.ArrayNum},
                                                 [witness](APlayerController*, FString*, bool) {});
  }
  armed = true;
  ArkApi::GetHooks().SetHook("APrimalDinoCharacter.GetRandomBaseLevel", &PlusTwo, &original);
  ArkApi::ReportLoadFailure("refused by its own start-up");
}

}  // namespace

#ifdef _WIN32
// The runtime has run the constructor above by now.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
}
#endif
