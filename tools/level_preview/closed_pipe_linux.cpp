// A reader that closed the pipe, as Linux reports it to a write.
#include <cerrno>

#include "tools/level_preview/standard_output.h"

namespace level_preview {

bool ReaderClosedThePipe(int error) { return error == EPIPE; }

}  // namespace level_preview
