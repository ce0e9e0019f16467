// The system calls behind PendingFiles (replace_file.h), one implementation file per system. Each
// throws SystemFailure; PendingFiles turns that into the error line.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace level_preview::file_system {

using Path = std::filesystem::path;

// A system call that failed: the system's reason, and whether it was the right to write that was
// refused (EACCES, EPERM, EROFS; ERROR_ACCESS_DENIED), which for a new file means its folder.
struct SystemFailure {
  std::string reason;
  bool denied{};
};

enum class Kind {
  kMissing,  // nothing there yet: made new
  kRegular,  // a regular file: replaced
  kDirect,   // a device or a pipe: written to as it is
  kFolder,   // refused
};

struct Examined {
  Kind kind{};
  Path file;         // what a write through the name reaches, symbolic links followed
  bool read_only{};  // kRegular only: the user may not write it
};

// The folder `file` lies in: its parent, or the current folder for a bare name.
Path FolderOf(const Path& file);

// What the narrow name `target` leads to.
Examined Examine(const std::string& target);

// `path` as messages show it.
std::string Shown(const Path& path);

// A new file with an unused name in the folder of `examined.file`, holding `bytes`, flushed to
// disk and closed; when the target exists, with its mode bits and, where allowed, its owner and
// group. Watched for stops (WatchForStops) from the moment it exists; removed again on failure.
Path WriteBeside(const Examined& examined, std::string_view bytes);

// `bytes` written to the device or pipe `file`.
void WriteDirectly(const Path& file, std::string_view bytes);

// A second name for the existing `file` in its folder (a hard link), watched for stops.
Path KeepBeside(const Path& file);

// Makes `name` a second name for the existing `file` (a hard link), watched for stops; false, with
// nothing made, when `name` already names something.
bool LinkAs(const Path& file, const Path& name);

// Renames `from` over `to`, in one step.
void Rename(const Path& from, const Path& to);

// Flushes the entries of `folder` (new names, renames) to disk where the system needs it.
void FlushFolder(const Path& folder);

// Removes `path` and stops watching it; false when it could not be removed.
bool Remove(const Path& path);

// Stops watching `path` for stops: it has become a file to keep.
void StopWatching(const Path& path);

}  // namespace level_preview::file_system
