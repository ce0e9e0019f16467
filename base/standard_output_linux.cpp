// Standard output's kind and its exact bytes on Linux, where a file takes bytes as they are.
#include <unistd.h>

#include <ostream>
#include <string_view>

#include "base/standard_output.h"

namespace base {

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

void WriteExactly(std::ostream& out, std::string_view bytes) {
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace base
