// The kind of file a name leads to, asked of the system by the narrow name, one implementation for
// both systems.
#include "base/file_kind.h"

#include <sys/stat.h>

namespace base {

std::optional<std::string> NotARegularFile(const std::string& path) {
  // stat reads the name as the plugin's reader opens it (the ANSI code page on Windows).
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))
    return std::nullopt;
  if (S_ISFIFO(status.st_mode)) return "a named pipe (FIFO)";
  if (S_ISCHR(status.st_mode)) return "a device";
  return "neither a file nor a folder";
}

}  // namespace base
