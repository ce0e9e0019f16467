// What a text-mode read of a file yields on this system, for fuzz targets that predict what the
// plugin's reader sees of the bytes they write.
#pragma once

#include <string>
#include <string_view>

namespace qm_fuzz {

// The bytes a text stream delivers of a file that holds `file`.
std::string TextStreamBytes(std::string_view file);

}  // namespace qm_fuzz
