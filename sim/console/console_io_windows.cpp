// The console's streams and stop signals on Windows. Ctrl-C, Ctrl-Break and closing the console
// window arrive on a thread of their own; a blocked console read then returns without a line.
#include "sim/console/console_io.h"

#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <iostream>

namespace sim {
namespace {

std::atomic<bool> stop_requested{false};

BOOL WINAPI OnControlEvent(DWORD) {
  // A second event gets the default handling, which ends the process.
  if (stop_requested.exchange(true)) return FALSE;
  return TRUE;
}

class PlainInput final : public ConsoleInput {
 public:
  LineRead Read(std::string& line) override {
    const LineRead read = ReadConsoleLine(std::cin, line);
    return StopRequested() ? LineRead::kEnd : read;
  }
};

}  // namespace

// The C runtime reserves descriptors 0-2 at start-up whether or not the process was given standard
// handles, so a file opened later cannot take their place.
bool OpenClosedStandardDescriptors() { return true; }

bool StandardInputIsTerminal() { return _isatty(_fileno(stdin)) != 0; }
bool StandardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

void CatchStopSignals() { SetConsoleCtrlHandler(&OnControlEvent, TRUE); }

bool StopRequested() { return stop_requested.load(); }

// Reads block until they return; a stop is seen once they do.
bool WaitForInput() { return !StopRequested(); }

std::unique_ptr<ConsoleInput> OpenPlainInput() { return std::make_unique<PlainInput>(); }

}  // namespace sim
