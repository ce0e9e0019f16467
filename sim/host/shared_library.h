// Opening and closing plugin libraries: the loader's one seam to the operating system.
#pragma once

#include <string>

#include "sim/host/host_api.h"

namespace sim {

// File name extension of a plugin library on this system: ".so" or ".dll".
SIM_HOST_API const char* PluginLibraryExtension();

// Paths are narrow text of the system (sim/text/system_text.h), as the host's current directory.

// Opens the library at `path`, running its attach notice. Null on failure, with `error` set to
// the system's text.
SIM_HOST_API void* OpenSharedLibrary(const std::string& path, std::string& error);

// Closes it, running its detach notice when this was the last reference. False with `error` set
// on failure.
SIM_HOST_API bool CloseSharedLibrary(void* handle, std::string& error);

// True when a library at `path` is still mapped into the process.
SIM_HOST_API bool SharedLibraryStillLoaded(const std::string& path);

// The file version the library at `path` carries, "1.2.3" (a fourth number only when it is not 0).
// Empty when it carries none or cannot be read: every library on Linux, and a Windows DLL without
// a version resource.
SIM_HOST_API std::string SharedLibraryVersion(const std::string& path);

}  // namespace sim
