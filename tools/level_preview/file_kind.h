// What kind of file a name leads to, for both commands, which open levels.json as the plugin's
// reader does: a name that is no regular file is not opened, as the plugin would wait on a pipe or
// read what a device gives.
#pragma once

#include <optional>
#include <string>

namespace level_preview {

// What a name that exists and is no regular file or folder is, such as "a named pipe (FIFO)";
// nullopt for a regular file, a folder, or a name that leads nowhere.
std::optional<std::string> NotARegularFile(const std::string& path);

}  // namespace level_preview
