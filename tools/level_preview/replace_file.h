// The files level-preview writes: each is written whole under a temporary name beside its target
// and only then renamed over it, and files named twice are recognised whatever their names. One
// implementation file per system.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace level_preview {

// A file that could not be written: "cannot write <name>: <the system's reason>".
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

// New content for the file `target` names (narrow text of the system), written whole, flushed and
// closed under a temporary name in the target's folder, and put in the target's place by Commit.
// Until then the target is exactly as it was, existing or not. A target that is a symbolic link
// keeps the link: the file it points to is replaced. A target that exists and is no regular file
// (a device such as /dev/null, a pipe) has nothing to replace and is written to directly.
class PendingFile {
 public:
  // Throws FileNotWritten, leaving nothing behind.
  PendingFile(const std::string& target, std::string_view bytes);
  // Removes the temporary file unless Commit put it in place.
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Renames the temporary file over the target. Throws FileNotWritten, having removed it.
  void Commit();

 private:
  [[noreturn]] void Fail(const std::string& reason) const;

  std::string target_;               // as named, for messages
  std::filesystem::path replaced_;   // the file replaced: the target, its links resolved
  std::filesystem::path temporary_;  // empty when nothing is pending
};

}  // namespace level_preview
