// Standard output's kind and its exact bytes on Windows, where the C library writes it in text
// mode (each LF as CR LF) unless told otherwise.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <ostream>
#include <string_view>

#include "base/standard_output.h"

namespace base {

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

void WriteExactly(std::ostream& out, std::string_view bytes) {
  // Nothing was written there before, and the picture is all it holds: binary to the end.
  // A program started without standard output has no descriptor to set (_fileno gives -2).
  if (const int descriptor = _fileno(stdout); descriptor >= 0) _setmode(descriptor, _O_BINARY);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace base
