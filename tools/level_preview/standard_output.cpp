// Standard output checked at the end of a run, with the system's reason for a failed write.
#include "tools/level_preview/standard_output.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "base/system_text.h"
#include "tools/level_preview/exit_status.h"

namespace level_preview {

int StandardOutput::Check(int status) {
  checked_.FlushAndCheck();
  if (!checked_.failed() || checked_.reader_gone()) return status;
  // A failure the C library gave no reason for is still one.
  const int error = checked_.error() != 0 ? checked_.error() : EIO;
  base::WriteErrorLine(std::string("level-preview: cannot write the output: ") +
                       std::strerror(error) + "\n");
  return kExitOutputFailed;
}

}  // namespace level_preview
