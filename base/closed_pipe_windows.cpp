// A reader that closed the pipe, as Windows reports it to a write: the C library turns the
// system's errors for it into EINVAL, so the system's own error is asked.
#include <windows.h>

#include <cerrno>

#include "base/checked_output.h"

namespace base {

bool ReaderClosedThePipe(int error) {
  // ERROR_NO_DATA is what Windows gives a write to a pipe closed at the other end; Wine gives
  // ERROR_PIPE_NOT_CONNECTED.
  const DWORD system_error = GetLastError();
  return error == EPIPE || system_error == ERROR_NO_DATA || system_error == ERROR_BROKEN_PIPE ||
         system_error == ERROR_PIPE_NOT_CONNECTED;
}

void ClearSystemError() { SetLastError(ERROR_SUCCESS); }

}  // namespace base
