// Standard output's kind and its exact bytes on Windows, where the C library writes it in text
// mode (each LF as CR LF) unless told otherwise.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <ostream>
#include <string_view>

#include "tools/level_preview/standard_output.h"

namespace level_preview {

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

void WriteExactly(std::ostream& out, std::string_view bytes) {
  // What went before is written in the mode it was written for.
  out.flush();
  std::fflush(stdout);
  const int descriptor = _fileno(stdout);
  const int mode = descriptor >= 0 ? _setmode(descriptor, _O_BINARY) : -1;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  std::fflush(stdout);
  if (mode != -1) _setmode(descriptor, mode);
}

}  // namespace level_preview
