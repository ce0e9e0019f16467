// The server process's standard streams as the console sees them: descriptors 0-2 kept open and
// whether they are terminals. One implementation file per system.
#pragma once

namespace sim {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file the server
// opens later takes the place of standard input, output or error. Call it before anything else is
// opened. False when a closed descriptor could not be filled.
bool OpenClosedStandardDescriptors();

bool StandardInputIsTerminal();
bool StandardOutputIsTerminal();

}  // namespace sim
