// A text stream on Linux delivers a file's bytes as they are.
#include "text_stream.h"

namespace qm_fuzz {

std::string TextStreamBytes(std::string_view file) { return std::string(file); }

}  // namespace qm_fuzz
