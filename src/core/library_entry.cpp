// Attach and detach as every platform's library entry runs them.
#include "core/library_entry.h"

#include <exception>

#include "core/plugin_lifecycle.h"
#include "host/host_extensions.h"

namespace Quillomarvence {
namespace {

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
    return true;
  } catch (const std::exception& error) {
    Report(error.what());
  } catch (...) {
    Report("unknown exception");
  }
  return false;
}

void DetachNotice() noexcept {
  // Also after a failed start-up: removing a hook or a command that was never installed is
  // harmless, and the host's answers are not examined.
  try {
    UnloadPlugin();
  } catch (...) {
    // Shutdown reports no failure.
  }
}

}  // namespace Quillomarvence
