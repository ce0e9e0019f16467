// A reader that closed the pipe, as Linux reports it to a write.
#include <cerrno>

#include "sim/text/checked_output.h"

namespace sim {

bool ReaderClosedThePipe(int error) { return error == EPIPE; }

// Linux has no error beside errno.
void ClearSystemError() {}

}  // namespace sim
