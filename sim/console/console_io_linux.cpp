// The console's streams and stop signals on Linux. A stop is a flag and a byte written to a pipe
// of the process's own, so a wait on standard input (poll on both) wakes for it and no signal can
// slip in between a check of the flag and a blocking read.
#include "sim/console/console_io.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <istream>
#include <streambuf>
#include <string>

namespace sim {
namespace {

volatile std::sig_atomic_t stop_requested = 0;
volatile std::sig_atomic_t stop_signal = 0;  // the first signal that asked for the stop
int wake_pipe[2] = {-1, -1};

extern "C" void OnStopSignal(int signal_number) {
  const int saved_errno = errno;
  if (stop_requested == 0) stop_signal = signal_number;
  stop_requested = 1;
  if (wake_pipe[1] >= 0) {
    const char byte = 1;
    // The pipe is non-blocking; when it is full a wake-up is already waiting.
    [[maybe_unused]] const ssize_t written = write(wake_pipe[1], &byte, 1);
  }
  errno = saved_errno;
}

// Standard input, read in blocks as they arrive; ends at the end of input or at a stop.
class InputBuffer final : public std::streambuf {
 protected:
  int_type underflow() override {
    for (;;) {
      if (!WaitForInput()) return traits_type::eof();
      const ssize_t n = read(STDIN_FILENO, buffer_, sizeof buffer_);
      if (n > 0) {
        setg(buffer_, buffer_, buffer_ + n);
        return traits_type::to_int_type(buffer_[0]);
      }
      if (n == 0 || (errno != EINTR && errno != EAGAIN)) return traits_type::eof();
    }
  }

 private:
  char buffer_[4096];
};

class PlainInput final : public ConsoleInput {
 public:
  LineRead Read(std::string& line) override {
    const LineRead read = ReadConsoleLine(stream_, line);
    return StopRequested() ? LineRead::kEnd : read;
  }

 private:
  InputBuffer buffer_;
  std::istream stream_{&buffer_};
};

}  // namespace

bool OpenClosedStandardDescriptors(std::string& problem) {
  static const char* const kNames[] = {"input", "output", "error"};
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free descriptor, and every one below `fd` is open by now.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened == fd) continue;
    // open() gives the lowest free descriptor, `fd`, or fails.
    problem = std::string("standard ") + kNames[fd] +
              " is closed and /dev/null cannot be opened in its place: " + std::strerror(errno);
    if (opened >= 0) close(opened);
    return false;
  }
  return true;
}

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void CatchStopSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    wake_pipe[0] = wake_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Other reads and writes carry on after the handler; a second signal gets the default action.
  action.sa_flags = static_cast<int>(SA_RESTART | SA_RESETHAND);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

bool StopRequested() { return stop_requested != 0; }

std::string StopReason() {
  if (stop_requested == 0) return {};
  switch (stop_signal) {
    case SIGINT:
      return "interrupt (SIGINT)";
    case SIGTERM:
      return "termination request (SIGTERM)";
    case SIGHUP:
      return "hang-up (SIGHUP)";
    default:
      return "signal " + std::to_string(stop_signal);
  }
}

bool WaitForInput() {
  for (;;) {
    if (StopRequested()) return false;
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    const int ready = poll(watched, 2, -1);
    if (ready < 0 && errno != EINTR) return true;  // let the read itself report the error
    if (StopRequested()) return false;
    if (ready > 0 && watched[0].revents != 0) return true;
  }
}

std::unique_ptr<ConsoleInput> OpenPlainInput() { return std::make_unique<PlainInput>(); }

}  // namespace sim
