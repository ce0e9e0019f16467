// The console's streams and stop signals on Windows. Ctrl-C, Ctrl-Break and closing the console
// window arrive on a thread of their own; a blocked console read then returns without a line.
// A console is read as text (ReadConsoleW) and handed on as UTF-8, whatever its input code page;
// a pipe or a file is read as the UTF-8 bytes it holds.
#include "sim/console/console_io.h"

#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>
#include <utility>

#include "sim/text/utf.h"

namespace sim {
namespace {

std::atomic<bool> stop_requested{false};

BOOL WINAPI OnControlEvent(DWORD) {
  // A second event gets the default handling, which ends the process.
  if (stop_requested.exchange(true)) return FALSE;
  return TRUE;
}

// The characters typed at a console, as UTF-8 bytes. std::cin would give the bytes of the
// console's input code page, which the UTF-8 manifest does not change.
class ConsoleText final : public std::streambuf {
 public:
  explicit ConsoleText(HANDLE console) : console_(console) {}

 protected:
  int_type underflow() override {
    while (gptr() == egptr()) {
      if (ended_) return traits_type::eof();
      wchar_t units[1024];
      DWORD count = 0;
      // Nothing read: the end of input, or a stop that cut the read short.
      if (ReadConsoleW(console_, units, 1024, &count, nullptr) == 0 || count == 0) {
        ended_ = true;
        return traits_type::eof();
      }
      std::u16string text = std::exchange(pending_, std::u16string());
      text.append(units, units + count);
      // Ctrl-Z at the start of a line ends the input, as it does for the console's own readers.
      if (line_start_ && text.front() == u'\x1A') {
        ended_ = true;
        return traits_type::eof();
      }
      // A character whose two halves two reads split waits for its second half.
      if (text.back() >= 0xD800 && text.back() <= 0xDBFF) {
        pending_.push_back(text.back());
        text.pop_back();
      }
      line_start_ = !text.empty() && text.back() == u'\n';
      bytes_ = Utf16ToUtf8(text);
      setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
    }
    return traits_type::to_int_type(*gptr());
  }

 private:
  HANDLE console_;
  std::u16string pending_;
  std::string bytes_;
  bool line_start_ = true;
  bool ended_ = false;
};

class PlainInput final : public ConsoleInput {
 public:
  PlainInput() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input != nullptr && input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode) != 0) {
      text_ = std::make_unique<ConsoleText>(input);
      console_ = std::make_unique<std::istream>(text_.get());
    }
  }

  LineRead Read(std::string& line) override {
    const LineRead read = ReadConsoleLine(console_ ? *console_ : std::cin, line);
    return StopRequested() ? LineRead::kEnd : read;
  }

 private:
  std::unique_ptr<ConsoleText> text_;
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

// Reads block until they return; a stop is seen once they do.
bool WaitForInput() { return !StopRequested(); }

std::unique_ptr<ConsoleInput> OpenPlainInput() { return std::make_unique<PlainInput>(); }

}  // namespace sim
