// The console's streams and stop signals on Windows. Ctrl-C, Ctrl-Break and closing the console
// window arrive on a thread of their own; a blocked console read then returns without a line.
// A console is read as text (ReadConsoleW) and handed on as UTF-8, whatever its input code page;
// a pipe or a file is read as the UTF-8 bytes it holds, in binary mode.
#include "sim/console/console_io.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "sim/console/utf16_input.h"

namespace sim {
namespace {

std::atomic<bool> stop_requested{false};
std::atomic<DWORD> stop_event{0};  // the event that asked for the stop

BOOL WINAPI OnControlEvent(DWORD event) {
  // A second event gets the default handling, which ends the process.
  if (stop_requested.load()) return FALSE;
  stop_event.store(event);
  stop_requested.store(true);
  // A closed console, a log-off or a shut-down ends the process as soon as the handler returns:
  // it waits here instead (up to the system's time-out) while the console loop, whose read the
  // closed console ends, unloads the plugins and the process exits.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    Sleep(INFINITE);
  }
  return TRUE;
}

class PlainInput final : public ConsoleInput {
 public:
  PlainInput() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input != nullptr && input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode) != 0) {
      // std::cin would give the bytes of the console's input code page, which the UTF-8
      // manifest does not change: the console is read as text instead.
      text_ = std::make_unique<Utf16Input>([input](char16_t* units, std::size_t size) {
        DWORD count = 0;
        const DWORD most = static_cast<DWORD>(size);
        // Nothing read: the end of input, or a stop that cut the read short.
        if (ReadConsoleW(input, units, most, &count, nullptr) == 0) return std::size_t{0};
        return static_cast<std::size_t>(count);
      });
      console_ = std::make_unique<std::istream>(text_.get());
    } else {
      // A pipe or a file is read as its bytes: in text mode the C library would take a Ctrl-Z
      // byte for the end of input and drop every line after it. The line reader takes CR LF as a
      // line end itself, and the console refuses a control byte as it does on Linux.
      _setmode(_fileno(stdin), _O_BINARY);
    }
  }

  LineRead Read(std::string& line) override {
    const LineRead read = ReadConsoleLine(console_ ? *console_ : std::cin, line);
    return StopRequested() ? LineRead::kEnd : read;
  }

 private:
  std::unique_ptr<Utf16Input> text_;
  std::unique_ptr<std::istream> console_;  // reads text_; none when input is no console
};

}  // namespace

// The C runtime reserves descriptors 0-2 at start-up whether or not the process was given standard
// handles, so a file opened later cannot take their place.
bool OpenClosedStandardDescriptors() { return true; }

bool StandardInputIsTerminal() { return _isatty(_fileno(stdin)) != 0; }
bool StandardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

void CatchStopSignals() { SetConsoleCtrlHandler(&OnControlEvent, TRUE); }

bool StopRequested() { return stop_requested.load(); }

std::string StopReason() {
  if (!StopRequested()) return {};
  switch (stop_event.load()) {
    case CTRL_C_EVENT:
      return "interrupt (Ctrl-C)";
    case CTRL_BREAK_EVENT:
      return "interrupt (Ctrl-Break)";
    case CTRL_CLOSE_EVENT:
      return "the console was closed";
    case CTRL_LOGOFF_EVENT:
      return "the user logged off";
    case CTRL_SHUTDOWN_EVENT:
      return "the system shuts down";
    default:
      return "console event " + std::to_string(stop_event.load());
  }
}

// Reads block until they return; a stop is seen once they do.
bool WaitForInput() { return !StopRequested(); }

std::unique_ptr<ConsoleInput> OpenPlainInput() { return std::make_unique<PlainInput>(); }

}  // namespace sim
