// A text stream of the Windows C runtime: CR LF reads as LF (a CR before anything else stays) and
// a Ctrl-Z byte ends the input.
#include "text_stream.h"

namespace qm_fuzz {

std::string TextStreamBytes(std::string_view file) {
  constexpr char kCtrlZ = '\x1a';
  std::string text;
  text.reserve(file.size());
  for (std::size_t i = 0; i < file.size() && file[i] != kCtrlZ; ++i) {
    if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') continue;
    text.push_back(file[i]);
  }
  return text;
}

}  // namespace qm_fuzz
