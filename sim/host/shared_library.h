// Opening and closing plugin libraries and reading the plugin folder: the loader's one seam to the
// operating system.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sim/host/host_api.h"

namespace sim {

// File name extension of a plugin library on this system: ".so" or ".dll".
SIM_HOST_API const char* PluginLibraryExtension();

// Paths are reached whatever their length (on Windows through the \\?\ form of the wide calls).
// Errors are the system's text, in UTF-8, naming the path.

// Opens the library at `path`, running its attach notice when it was not loaded yet. Null on
// failure, with `error` set. A library that is loaded already comes back with the same handle.
SIM_HOST_API void* OpenSharedLibrary(const std::filesystem::path& path, std::string& error);

// Closes it, running its detach notice when this was the last reference. False with `error` set
// on failure.
SIM_HOST_API bool CloseSharedLibrary(void* handle, std::string& error);

// True when a library at `path` is still mapped into the process.
SIM_HOST_API bool SharedLibraryStillLoaded(const std::filesystem::path& path);

// The file version the library at `path` carries, "1.2.3" (a fourth number only when it is not 0).
// Read from a Windows DLL's version resource, or from the ELF note the build writes into a Linux
// library (owner "ArkApi", type 1, the version text). Empty when it carries none or cannot be read.
SIM_HOST_API std::string SharedLibraryVersion(const std::filesystem::path& path);

// The loader's own: the calls below serve the plugin loader alone.

// The names of the folders in `folder` (links to folders included), in no particular order; none
// when `folder` does not exist. False with `error` set when it cannot be read.
bool ListFolders(const std::filesystem::path& folder, std::vector<std::filesystem::path>& names,
                 std::string& error);

// Whether `path` names a regular file (or a link to one).
bool IsRegularFile(const std::filesystem::path& path);

// Whether `path` names a folder (or a link to one), however long the path.
SIM_HOST_API bool IsFolder(const std::filesystem::path& path);

// Compares two names (UTF-8) as the file system compares file names: without regard to case on
// Windows, byte by byte on Linux. Negative, zero or positive.
int CompareNames(std::string_view a, std::string_view b);

// The longest path, in characters, that a plugin's narrow open of a file reaches (Windows:
// MAX_PATH 260 less its terminating zero); 0 where no limit comes near (Linux).
SIM_HOST_API std::size_t NarrowPathLimit();

}  // namespace sim
