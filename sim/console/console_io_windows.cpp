// The console's standard streams on Windows.
#include "sim/console/console_io.h"

#include <io.h>

#include <cstdio>

namespace sim {

// The C runtime reserves descriptors 0-2 at start-up whether or not the process was given standard
// handles, so a file opened later cannot take their place.
bool OpenClosedStandardDescriptors() { return true; }

bool StandardInputIsTerminal() { return _isatty(_fileno(stdin)) != 0; }
bool StandardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

}  // namespace sim
