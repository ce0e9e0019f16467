// Opening and closing plugin libraries and reading the plugin folder: the loader's one seam to the
// operating system.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// File name extension of a plugin library on this system: ".so" or ".dll".
const char* PluginLibraryExtension();

// Paths are reached whatever their length (on Windows through the \\?\ form of the wide calls).
// Errors are the system's text, in UTF-8, naming the path.

// Opens the library at `path`, running its attach notice when it was not loaded yet. Null on
// failure, with `error` set. A library that is loaded already comes back with the same handle.
void* OpenSharedLibrary(const std::filesystem::path& path, std::string& error);

// Closes it, running its detach notice when this was the last reference. False with `error` set
// on failure.
bool CloseSharedLibrary(void* handle, std::string& error);

// True when a library at `path` is still mapped into the process.
bool SharedLibraryStillLoaded(const std::filesystem::path& path);

// The file version the library at `path` carries, "1.2.3" (a fourth number only when it is not 0).
// Read from a Windows DLL's version resource, or from the ELF note the build writes into a Linux
// library (owner "ArkApi", type 1, the version text). Empty when it carries none or cannot be read.
std::string SharedLibraryVersion(const std::filesystem::path& path);

// The loader's own: the calls below serve the plugin loader alone.

// The names of the folders in `folder` (links to folders included), in no particular order; none
// when `folder` does not exist. False with `error` set when it cannot be read.
bool ListFolders(const std::filesystem::path& folder, std::vector<std::filesystem::path>& names,
                 std::string& error);

// Whether `path` names a regular file (or a link to one), however long the path; the console asks
// it of a plugin's levels.json.
bool IsRegularFile(const std::filesystem::path& path);

// Whether `path` names a folder (or a link to one), however long the path.
bool IsFolder(const std::filesystem::path& path);

// Compares two names (UTF-8) as the file system compares file names: without regard to case on
// Windows, byte by byte on Linux. Negative, zero or positive.
// Throws std::runtime_error when the system cannot compare them: a failed comparison is never
// taken for "equal".
int CompareNames(std::string_view a, std::string_view b);

#ifdef _WIN32
// CompareStringOrdinal's `result` as CompareNames returns it: CSTR_LESS_THAN -1, CSTR_EQUAL 0,
// CSTR_GREATER_THAN 1. Any other (0: the call failed) throws std::runtime_error with the system's
// text for `error` (GetLastError after the call).
int NameOrder(int result, unsigned long error);
#endif

// The longest path, in characters, that a plugin's narrow open of a file reaches (Windows:
// MAX_PATH 260 less its terminating zero); 0 where no limit comes near (Linux).
std::size_t NarrowPathLimit();

}  // namespace sim
