// The program's standard output as the system has it: whether it is a terminal, and bytes written
// to it exactly as they are. One implementation file per system.
#pragma once

#include <ostream>
#include <string_view>

namespace base {

// Whether the program's standard output is a terminal (a console on Windows).
bool StandardOutputIsTerminal();

// Writes `bytes` to `out`, the program's standard output, exactly as they are: for a picture that
// standard output holds alone, nothing written there before or after it. On Windows it turns off
// the C library's text mode, which would make each LF a CR LF, for the rest of the run.
void WriteExactly(std::ostream& out, std::string_view bytes);

}  // namespace base
