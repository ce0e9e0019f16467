// The system calls behind PendingFiles (pending_files.h), one implementation file per system. Each
// throws SystemFailure; PendingFiles turns that into the error line.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace base::file_system {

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
// group. Listed for removal on a stop in the step that creates it; removed again on failure.
Path WriteBeside(const Examined& examined, std::string_view bytes);

// `bytes` written to the device or pipe `file`.
void WriteDirectly(const Path& file, std::string_view bytes);

// A second name for the existing `file` in its folder (a hard link), listed for removal on a stop
// in the step that makes it.
Path KeepBeside(const Path& file);

// How KeepAs kept a file.
enum class Kept {
  kNameTaken,  // `name` names something already: nothing made
  kLinked,     // `name` is a second name of the file, which had no other
  kCopied,     // `name` is a file of its own with the old bytes, flushed: the file has other names
};

// Keeps the existing `file` as `name`, a file that holds the old bytes whatever is done to the
// file's other names later: a hard link when `file` has no other name, else a copy. Listed for
// removal on a stop once it exists, in the step that makes it; never replaces anything.
Kept KeepAs(const Path& file, const Path& name);

// What a stop does once Rename has put a new file over a target.
enum class AfterRename {
  kRemoveTarget,  // the target was new: a stop removes it again
  kPutBack,       // a stop renames `kept` back over the target
  kKeep,          // `kept` is for good: a stop leaves it and the new target alone
  kCommit,        // the run's last rename: every rename stands, a stop undoes none (`kept`, for
                  // good or empty, stays; other kept names are still removed)
};

// Renames the listed `from` over `to` in one step, and in the same step takes `from` off the list
// and does `after` (with `kept` the old file's second name; empty for none).
void Rename(const Path& from, const Path& to, AfterRename after, const Path& kept);

// Renames `kept` back over `target` in one step, taking it off the list.
void PutBack(const Path& kept, const Path& target);

// Flushes the entries of `folder` (new names, renames) to disk where the system needs it.
void FlushFolder(const Path& folder);

// Removes `path` and takes it off the list, in one step; false with `reason` set when it could
// not be removed.
bool Remove(const Path& path, std::string* reason = nullptr);

// Takes `path` off the list: a stop leaves it alone.
void StopWatching(const Path& path);

// Windows: what the console control handler does, on the thread the system runs it on. Waits for
// the step in progress, removes the pending names and puts old files back; no later step of the
// program runs, each waiting for the end the system then brings.
void ActOnStop();

}  // namespace base::file_system
