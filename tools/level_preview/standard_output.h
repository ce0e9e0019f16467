// level-preview's standard output, with the first failed write kept for the end of the run.
#pragma once

#include <iostream>
#include <ostream>
#include <string_view>

#include "sim/text/checked_output.h"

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
  sim::CheckedOutput checked_{stream_};
};

// Whether the program's standard output is a terminal (a console on Windows).
bool StandardOutputIsTerminal();

// Writes `bytes` to `out`, the program's standard output, exactly as they are: for a picture that
// standard output holds alone, nothing written there before or after it. On Windows it turns off
// the C library's text mode, which would make each LF a CR LF, for the rest of the run.
void WriteExactly(std::ostream& out, std::string_view bytes);

}  // namespace level_preview
