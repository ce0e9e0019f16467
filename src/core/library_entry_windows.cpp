// Library entry on Windows: DllMain's process attach and detach are the attach and detach notices.
#include <windows.h>

#include "core/library_entry.h"

// C linkage: the runtime's start-up code calls DllMain by that name, and a C++ (mangled) DllMain
// would silently leave the runtime's empty default in its place.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      // AttachNotice keeps every exception inside and hands the failure to the host, which
      // then frees the library.
      Quillomarvence::AttachNotice();
      break;
    case DLL_PROCESS_DETACH:
      // A non-null `reserved` means the process is ending without freeing the library: the
      // other threads are gone, possibly holding the host's locks, and the host may already be
      // torn down, so there is nothing to undo and it is not safe to try.
      if (reserved == nullptr) Quillomarvence::DetachNotice();
      break;
    default:  // thread attach and detach: nothing to do
      break;
  }
  return TRUE;
}
