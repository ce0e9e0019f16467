// Library entry on Windows: DllMain's process attach and detach notices.
#ifdef _WIN32
#include <windows.h>

#include <exception>

#include "core/plugin_lifecycle.h"
#include "host/ark_api.h"

namespace {
bool attached = false;
}  // namespace

BOOL APIENTRY DllMain(HMODULE /*module*/, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      try {
        Quillomarvence::LoadPlugin();
        attached = true;
      } catch (const std::exception& error) {
        try {
          ArkApi::ReportLoadFailure(error.what());
        } catch (...) {
        }
      } catch (...) {
      }
      break;
    case DLL_PROCESS_DETACH:
      if (attached) {
        attached = false;
        try {
          Quillomarvence::UnloadPlugin();
        } catch (...) {
        }
      }
      break;
    default:  // thread attach and detach: nothing to do
      break;
  }
  return TRUE;
}
#endif
