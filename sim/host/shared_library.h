// Opening and closing plugin libraries: the loader's one seam to the operating system.
#pragma once

#include <string>

namespace sim {

// File name extension of a plugin library on this system: ".so" or ".dll".
const char* PluginLibraryExtension();

// Opens the library at `path`, running its attach notice. Null on failure, with `error` set to
// the system's text.
void* OpenSharedLibrary(const std::string& path, std::string& error);

// Closes it, running its detach notice when this was the last reference. False with `error` set
// on failure.
bool CloseSharedLibrary(void* handle, std::string& error);

// True when a library at `path` is still mapped into the process.
bool SharedLibraryStillLoaded(const std::string& path);

}  // namespace sim
