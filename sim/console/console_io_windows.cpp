// The console's streams and stop signals on Windows. Ctrl-C, Ctrl-Break and closing the console
// window arrive on a thread of their own. Standard input is read on a thread of its own too, while
// the console loop waits for either the read or a stop, so that a stop ends the wait for input at
// once, at a console, from a pipe or from a file alike: a blocked synchronous read cannot be cut
// short from outside everywhere (Wine cancels no pipe read).
// A console is read as text (ReadConsoleW) and handed on as UTF-8, whatever its input code page;
// a pipe or a file is read as the UTF-8 bytes it holds.
#include "sim/console/console_io.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "sim/console/utf16_input.h"

namespace sim {
namespace {

std::atomic<bool> stop_requested{false};
std::atomic<DWORD> stop_event{0};  // the event that asked for the stop

HANDLE stop_wakeup = nullptr;  // set with the stop, for a wait on input to end

BOOL WINAPI OnControlEvent(DWORD event) {
  // A second event gets the default handling, which ends the process.
  if (stop_requested.load()) return FALSE;
  stop_event.store(event);
  stop_requested.store(true);
  if (stop_wakeup != nullptr) SetEvent(stop_wakeup);
  // A closed console, a log-off or a shut-down ends the process as soon as the handler returns:
  // it waits here instead (up to the system's time-out) while the console loop, whose wait the
  // stop ends, unloads the plugins and the process exits.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    Sleep(INFINITE);
  }
  return TRUE;
}

// Blocking reads, each made on a thread of its own while the caller waits for its bytes or a
// stop. A read a stop left waiting stays with that thread until the process ends.
class StoppableReads {
 public:
  // Reads up to `size` bytes into `buffer`; 0 at the end of input or on an error.
  using Read = std::function<std::size_t(char* buffer, std::size_t size)>;

  explicit StoppableReads(Read read) : state_(std::make_shared<State>(std::move(read))) {}
  StoppableReads(const StoppableReads&) = delete;
  StoppableReads& operator=(const StoppableReads&) = delete;

  // The bytes of the next read, up to `size` of them; 0 at the end of input and when a stop is
  // asked for, whether before the wait or during it.
  std::size_t Next(char* buffer, std::size_t size) {
    if (StopRequested()) return 0;
    if (!asked_) {
      if (!State::Start(state_)) return state_->read(buffer, size);  // no thread: read here
      state_->bytes.resize(size);
      asked_ = true;
      SetEvent(state_->asked);
    }
    HANDLE events[2] = {state_->done, stop_wakeup};
    const DWORD woken =
        WaitForMultipleObjects(stop_wakeup != nullptr ? 2 : 1, events, FALSE, INFINITE);
    if (woken != WAIT_OBJECT_0) return 0;
    asked_ = false;
    const std::size_t count = std::min(state_->count, size);
    std::memcpy(buffer, state_->bytes.data(), count);
    return count;
  }

 private:
  // Shared with the reading thread, which may outlive the reader.
  struct State {
    explicit State(Read read_function) : read(std::move(read_function)) {}
    // Starts the thread the first time; false when it cannot be started.
    static bool Start(const std::shared_ptr<State>& state) {
      if (state->thread_started) return true;
      if (state->asked == nullptr) state->asked = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      if (state->done == nullptr) state->done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      if (state->asked == nullptr || state->done == nullptr) return false;
      auto* kept = new std::shared_ptr<State>(state);
      const HANDLE thread = CreateThread(nullptr, 0, &State::Run, kept, 0, nullptr);
      if (thread == nullptr) {
        delete kept;
        return false;
      }
      CloseHandle(thread);
      state->thread_started = true;
      return true;
    }
    static DWORD WINAPI Run(void* kept) {
      const std::shared_ptr<State> state = *static_cast<std::shared_ptr<State>*>(kept);
      delete static_cast<std::shared_ptr<State>*>(kept);
      for (;;) {
        WaitForSingleObject(state->asked, INFINITE);
        state->count = state->read(state->bytes.data(), state->bytes.size());
        SetEvent(state->done);
      }
    }

    Read read;
    bool thread_started = false;
    HANDLE asked = nullptr;  // a read is asked for: its size in bytes.size()
    HANDLE done = nullptr;   // the read returned `count` bytes into `bytes`
    std::vector<char> bytes;
    std::size_t count = 0;
  };

  std::shared_ptr<State> state_;
  bool asked_ = false;  // a read is under way
};

// Standard input that is no console, read as its bytes as they arrive.
class ByteInput final : public std::streambuf {
 public:
  explicit ByteInput(HANDLE input)
      : reads_([input](char* buffer, std::size_t size) {
          DWORD count = 0;
          // Nothing read: the end of input (a pipe's writer closed it), or an error.
          if (ReadFile(input, buffer, static_cast<DWORD>(size), &count, nullptr) == 0) {
            return std::size_t{0};
          }
          return static_cast<std::size_t>(count);
        }) {}

 protected:
  int_type underflow() override {
    const std::size_t count = reads_.Next(buffer_, sizeof buffer_);
    if (count == 0) return traits_type::eof();
    setg(buffer_, buffer_, buffer_ + count);
    return traits_type::to_int_type(buffer_[0]);
  }

 private:
  StoppableReads reads_;
  char buffer_[4096];
};

class PlainInput final : public ConsoleInput {
 public:
  PlainInput() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input != nullptr && input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode) != 0) {
      // std::cin would give the bytes of the console's input code page, which the UTF-8
      // manifest does not change: the console is read as text instead.
      console_reads_ = std::make_unique<StoppableReads>([input](char* buffer, std::size_t size) {
        DWORD count = 0;
        // Nothing read: the end of input, or a stop that cut the read short.
        if (ReadConsoleW(input, buffer, static_cast<DWORD>(size / sizeof(char16_t)), &count,
                         nullptr) == 0) {
          return std::size_t{0};
        }
        return static_cast<std::size_t>(count) * sizeof(char16_t);
      });
      text_ = std::make_unique<Utf16Input>([this](char16_t* units, std::size_t size) {
        return console_reads_->Next(reinterpret_cast<char*>(units), size * sizeof(char16_t)) /
               sizeof(char16_t);
      });
      stream_ = std::make_unique<std::istream>(text_.get());
    } else {
      // A pipe or a file is read as its bytes, a Ctrl-Z byte included: the line reader takes
      // CR LF as a line end itself, and the console refuses a control byte as it does on Linux.
      bytes_ = std::make_unique<ByteInput>(input);
      stream_ = std::make_unique<std::istream>(bytes_.get());
    }
  }

  LineRead Read(std::string& line) override {
    const LineRead read = ReadConsoleLine(*stream_, line);
    return StopRequested() ? LineRead::kEnd : read;
  }

 private:
  std::unique_ptr<StoppableReads> console_reads_;
  std::unique_ptr<Utf16Input> text_;
  std::unique_ptr<ByteInput> bytes_;
  std::unique_ptr<std::istream> stream_;
};

}  // namespace

// The C runtime reserves descriptors 0-2 at start-up whether or not the process was given standard
// handles, so a file opened later cannot take their place.
bool OpenClosedStandardDescriptors(std::string& /*problem*/) { return true; }

bool StandardInputIsTerminal() { return _isatty(_fileno(stdin)) != 0; }
bool StandardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

void CatchStopSignals() {
  if (stop_wakeup == nullptr) stop_wakeup = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(&OnControlEvent, TRUE);
}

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

// The console loop waits on its reads themselves, which give way to a stop.
bool WaitForInput() { return !StopRequested(); }

std::unique_ptr<ConsoleInput> OpenPlainInput() { return std::make_unique<PlainInput>(); }

}  // namespace sim
