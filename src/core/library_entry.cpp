// Attach and detach as every platform's library entry runs them.
#include "core/library_entry.h"

#include <exception>

#include "core/plugin_lifecycle.h"
#include "host/ark_api.h"

namespace Quillomarvence {
namespace {

// Whether attach completed; a plugin whose start-up failed has nothing to take down on detach.
bool attached = false;

void Report(const char* reason) noexcept {
  try {
    ArkApi::ReportLoadFailure(reason);
  } catch (...) {
    // The host could not take the report; there is no one else to tell.
  }
}

}  // namespace

bool AttachNotice() noexcept {
  try {
    LoadPlugin();
    attached = true;
  } catch (const std::exception& error) {
    Report(error.what());
  } catch (...) {
    Report("unknown exception");
  }
  return attached;
}

void DetachNotice() noexcept {
  if (!attached) return;
  attached = false;
  try {
    UnloadPlugin();
  } catch (...) {
    // Shutdown reports no failure.
  }
}

}  // namespace Quillomarvence
