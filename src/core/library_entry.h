// The guarded boundary between the operating system's attach/detach notices and the plugin.
#pragma once

namespace Quillomarvence {

// Runs LoadPlugin. An exception never leaves: it is reported to the host, which logs it and
// unloads the library. Returns whether the plugin started.
bool AttachNotice() noexcept;

// Runs UnloadPlugin, whether or not the attach succeeded. Never throws.
void DetachNotice() noexcept;

}  // namespace Quillomarvence
