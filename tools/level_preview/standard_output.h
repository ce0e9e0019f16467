// level-preview's standard output, with the first failed write kept for the end of the run.
#pragma once

#include <iostream>
#include <ostream>
#include <string_view>

#include "base/checked_output.h"

namespace level_preview {

// Standard output for one run, checked at its end as coreutils' close_stdout does.
class StandardOutput {
 public:
  std::ostream& stream() { return stream_; }

  // Flushes standard output and checks that every write got there. When one did not, says so on
  // standard error ("level-preview: cannot write the output: No space left on device") and returns
  // kExitOutputFailed; otherwise, or when the reader closed the pipe early (EPIPE, as `| head`
  // does with SIGPIPE ignored), returns `status`.
  int Check(int status);

 private:
  // A stream of its own over std::cout's buffer (the C library's stdout), so that messages on
  // std::cerr, which is tied to std::cout, do not flush the report on their way.
  std::ostream stream_{std::cout.rdbuf()};
  base::CheckedOutput checked_{stream_};
};

}  // namespace level_preview
