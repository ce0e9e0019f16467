// Symbolic links, taking a file's read permission away and reading as an ordinary user: what the
// tests of files that cannot be opened need from the system.
#pragma once

#include <filesystem>
#include <functional>

namespace qm_test {

// Takes every permission on `path` away. False where that does not keep this process from
// opening the file (Windows: a file's permissions are its access list, which Wine does not
// apply to the Unix file).
bool MakeUnreadable(const std::filesystem::path& path);

// True when std::filesystem makes symbolic links here (not on Windows: the mingw runtime's does
// not implement them).
bool SymlinksAvailable();

// True when this process opens files whatever their permissions (the superuser on Linux).
bool ReadsAnyFile();

// Runs `body` in a child process that has become an ordinary user (nobody), after opening to that
// user the folder `from` and each folder above it up to and including `to`. Returns the child's
// exit code: what `body` returned, or 3 when the child could not drop its privileges. Linux
// only; elsewhere ReadsAnyFile() is false and this is never called.
int RunAsOrdinaryUser(const std::filesystem::path& from, const std::filesystem::path& to,
                      const std::function<int()>& body);

}  // namespace qm_test
