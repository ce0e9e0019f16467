// Library entry on Windows: DllMain's process attach and detach notices.
#include <windows.h>

#include "core/library_entry.h"

BOOL APIENTRY DllMain(HMODULE /*module*/, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      Quillomarvence::AttachNotice();
      break;
    case DLL_PROCESS_DETACH:
      Quillomarvence::DetachNotice();
      break;
    default:  // thread attach and detach: nothing to do
      break;
  }
  return TRUE;
}
