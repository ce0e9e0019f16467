// A reader that closed the pipe, as Linux reports it to a write.
#include <cerrno>

#include "base/checked_output.h"

namespace base {

bool ReaderClosedThePipe(int error) { return error == EPIPE; }

// Linux has no error beside errno.
void ClearSystemError() {}

}  // namespace base
