// The files level-preview writes, put in place all together or not at all, and files named twice
// recognised whatever their names.
//
// Each file is written whole and flushed under a temporary name beside its target. Then every
// target that exists, but the last to be renamed, is kept under a second name (a hard link), the
// temporary files are renamed over their targets one by one, the folders are flushed, and the kept
// names are removed. When a step before the last rename fails, every target already replaced is
// put back from its kept name (a target that did not exist is removed again), so the run leaves
// each file as it was; after it every file is new, and a failure (a folder that cannot be flushed,
// a kept name that cannot be removed) is said with what stands. What remains: a power cut or a
// kill that cannot be caught (SIGKILL) between two renames leaves the files before it new and
// those after it old, with the temporary and kept files beside them.
//
// A target that exists and is no regular file (a device such as /dev/null or NUL, a pipe) has
// nothing to replace and is written to directly, before any rename. A regular file that is the
// program's own standard output or standard error is refused, as is a read-only one.
//
// The replacement is a new file: on Linux it gets the old file's mode bits and, where the system
// allows it, its owner and group (otherwise it belongs to the user who ran the program); on
// Windows it is the user's. Hard links to the old file keep the old picture; ACLs and extended
// attributes are not carried over. A target named through a symbolic link keeps the link: the
// file it points to is replaced, or made where it does not exist yet.
//
// An old file can also be kept for good (AddOptions::keep_old): then its second name is
// "<file>.bak", or the first of "<file>.bak.2", "<file>.bak.3", ... that names nothing yet, made
// so that it replaces nothing, and it stays after the run. It is a file of its own: a hard link
// where the old file has no other name, else a copy made and flushed before the rename (the other
// names keep the old bytes, and a later change through them leaves the backup alone). On Linux
// each folder is flushed to disk after the renames, so that the new names survive a power cut.
//
// A stop (SIGINT, SIGTERM, SIGHUP, SIGPIPE or SIGXFSZ; Ctrl-C, Ctrl-Break or the console closing
// on Windows) lands between two steps, never inside one: each step that makes, renames or removes
// a name changes the handler's list in the same step. The handler removes the temporary and kept
// files, renames each old file already replaced back over its target and removes a new target
// again, so every target is left as it was; a file kept for good stays, with the new file, once
// its target is renamed. The program then ends as the signal would have ended it. The system
// parts are one implementation file per system.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// A file that could not be written; the text is the whole error line after "level-preview: ",
// usually "cannot write <name>: <the system's reason>".
class FileNotWritten : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True when the names `a` and `b` (narrow text of the system, as given on the command line) name
// one file. Files that exist are compared by identity, whatever their names (a hard link, a
// symbolic link, another letter case on Windows): device and inode on Linux, volume serial number
// and file index on Windows. Names of files that do not exist yet are compared as absolute paths
// with their links resolved, without case on Windows.
bool SameFile(const std::string& a, const std::string& b);

// "standard output" or "standard error" when `name` is a regular file that the program's standard
// output or standard error writes to, compared by identity; nullopt otherwise (a terminal or a
// pipe there is written to directly, as any device is).
std::optional<std::string> StandardStreamOf(const std::string& name);

// What a replacement keeps of the old file on this system, and what a stop or a size limit
// leaves, for --help: one or more lines, each indented by two blanks and ending in a line end.
std::string_view KeptByReplacement();

// How one file is added.
struct AddOptions {
  // Keep the old file under "<file>.bak" (or .bak.2, ...), a name that replaces nothing, after the
  // run; PendingFiles::KeptAs says which.
  bool keep_old = false;
  // What is written, for the message of a folder that takes no new file.
  std::string_view written = "each picture";
};

// The files of one run. Add checks each target and keeps its bytes; Commit writes them all.
class PendingFiles {
 public:
  PendingFiles();
  // Removes whatever Commit left pending (nothing, once it returned or threw).
  ~PendingFiles();
  PendingFiles(const PendingFiles&) = delete;
  PendingFiles& operator=(const PendingFiles&) = delete;

  // Adds `bytes` for the file `target` names (narrow text of the system). Nothing is written yet.
  // Throws FileNotWritten for a target that cannot be replaced: a folder, a read-only file
  // ("<name> is read-only; nothing was written").
  void Add(const std::string& target, std::string bytes, const AddOptions& options = {});

  // Writes every file added: devices and pipes directly, the others beside their targets and then
  // renamed over them. Throws FileNotWritten with the first failure, every regular target left as
  // it was and nothing of the run's own left behind (what could not be removed is named); also
  // when every file is in place but a kept old file could not be removed afterwards.
  void Commit();

  // After Commit: the name the old file of the `index`-th target added (from 0) is kept under, as
  // messages show it; empty when none is kept (not asked for, or there was no old file).
  std::string KeptAs(std::size_t index) const;

  // After Commit: true when the old file of the `index`-th target is kept for good as a copy, its
  // other names (hard links) keeping the old bytes.
  bool OtherNamesKeepOld(std::size_t index) const;

  struct Target;

 private:
  std::vector<std::unique_ptr<Target>> targets_;
};

}  // namespace base
