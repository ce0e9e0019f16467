// Library entry on Linux: the ELF constructor and destructor are the attach and detach notices.
#include <exception>

#include "core/plugin_lifecycle.h"
#include "host/ark_api.h"

namespace {

// Whether attach completed; a plugin whose start-up failed has nothing to take down on detach.
bool attached = false;

// An exception unwinding out of a constructor during dlopen takes the whole server down, so the
// failure is handed to the host, which reports it and unloads the library.
__attribute__((constructor)) void OnAttach() noexcept {
  try {
    Quillomarvence::LoadPlugin();
    attached = true;
  } catch (const std::exception& error) {
    try {
      ArkApi::ReportLoadFailure(error.what());
    } catch (...) {
    }
  } catch (...) {
    try {
      ArkApi::ReportLoadFailure("unknown exception");
    } catch (...) {
    }
  }
}

// Runs before the library's static objects are destroyed. Shutdown reports no failure.
__attribute__((destructor)) void OnDetach() noexcept {
  if (!attached) return;
  attached = false;
  try {
    Quillomarvence::UnloadPlugin();
  } catch (...) {
  }
}

}  // namespace
