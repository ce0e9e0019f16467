// check --diff's unified diff of a file and its repair, which keeps its lines.
#pragma once

#include <string>

namespace level_preview {

// `old_text` and `new_text`, which have as many lines, as a unified diff with three lines of
// context under the names `old_name` and `new_name`; empty when they are equal.
std::string UnifiedDiff(const std::string& old_name, const std::string& new_name,
                        const std::string& old_text, const std::string& new_text);

}  // namespace level_preview
