// What kind of file a name leads to, asked before a file is opened for reading: a named pipe would
// keep the reader waiting and a device gives what it gives, so level-preview opens neither where
// it reads levels.json.
#pragma once

#include <optional>
#include <string>

namespace base {

// What a name that exists and is no regular file or folder is, such as "a named pipe (FIFO)";
// nullopt for a regular file, a folder, or a name that leads nowhere. `path` is narrow text of the
// system (system_text.h), as the plugin's reader opens files by it.
std::optional<std::string> NotARegularFile(const std::string& path);

}  // namespace base
