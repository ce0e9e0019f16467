// The server process's console streams: descriptors 0-2 kept open, whether they are terminals,
// the signals that stop the server, and plain reads of console lines that give way to a stop.
// One implementation file per system.
#pragma once

#include <memory>
#include <string>

#include "sim/console/console_input.h"

namespace sim {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file the server
// opens later takes the place of standard input, output or error. Call it before anything else is
// opened. False when a closed descriptor could not be filled; `problem` then says which and why.
bool OpenClosedStandardDescriptors(std::string& problem);

bool StandardInputIsTerminal();
bool StandardOutputIsTerminal();

// From now on an interrupt (Ctrl-C), a termination request (SIGTERM) or a hang-up (SIGHUP: the
// terminal closed, the session dropped) asks the server to stop: the first one is noted for the
// console loop to act on, a second one of its kind ends the process at once. A reader of standard
// output that goes away no longer kills the server (SIGPIPE is ignored).
void CatchStopSignals();

// Whether a stop has been asked for. Safe to call at any time.
bool StopRequested();

// What asked for the stop, as the log says it ("interrupt (SIGINT)"); empty when nothing did.
std::string StopReason();

// Waits until standard input has something to read (a byte, its end or an error) or a stop is
// asked for. False for a stop.
bool WaitForInput();

// A source of console lines.
class ConsoleInput {
 public:
  virtual ~ConsoleInput() = default;
  // The next line, as ReadConsoleLine gives it. kEnd at the end of input, and as soon as a stop is
  // asked for: a line the stop cut short is dropped.
  virtual LineRead Read(std::string& line) = 0;
};

// Standard input read as it comes, with no prompt: a pipe, a file, or a terminal in its own line
// mode.
std::unique_ptr<ConsoleInput> OpenPlainInput();

}  // namespace sim
