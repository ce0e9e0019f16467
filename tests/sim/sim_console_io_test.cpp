// The console's standard input on Linux: the end of input ends a read whatever errno held, and a
// stop signal wakes a read waiting in another thread. Each case runs in a child process of its
// own, as it replaces standard input and the signal handlers.
#include "sim/console/console_io.h"

#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "sim/console/console_input.h"

namespace {

// Runs `body` in a child process whose standard input is the read end of a fresh pipe, and
// returns the child's exit code (what `body` returned), or -1 when it had not ended after 10 s (a
// hung read) and was killed. `body` gets the pipe's write end.
int InChild(const std::function<int(int)>& body) {
  const pid_t pid = fork();
  if (pid < 0) return -2;
  if (pid == 0) {
    int ends[2];
    if (pipe(ends) != 0 || dup2(ends[0], STDIN_FILENO) < 0) _exit(100);
    close(ends[0]);
    _exit(body(ends[1]));
  }
  int status = 0;
  // A guard against a hung child, not a measure of speed.
  for (int waited_ms = 0; waited_ms < 10'000; waited_ms += 10) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    usleep(10'000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

TEST(sim_console_io_test, the_end_of_input_ends_a_read_whatever_errno_held) {
  for (const int stale : {EINTR, EAGAIN, 0}) {
    SCOPED_TRACE(stale);
    EXPECT_EQ(InChild([stale](int writer) {
                close(writer);  // nothing more will come: the end of input
                const auto input = sim::OpenPlainInput();
                std::string line;
                errno = stale;
                return input->Read(line) == sim::LineRead::kEnd ? 0 : 1;
              }),
              0);
  }
}

// The thread's scheduler state from /proc: 'S' while it sleeps in a call such as poll.
char ThreadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close_paren = text.rfind(')');
  return close_paren == std::string::npos || close_paren + 2 >= text.size() ? '?'
                                                                            : text[close_paren + 2];
}

TEST(sim_console_io_test, a_stop_signal_wakes_a_wait_in_another_thread) {
  EXPECT_EQ(InChild([](int writer) {
              sim::CatchStopSignals();
              // The waiting thread blocks the signal, so only the wake-up byte can end its wait.
              sigset_t stop;
              sigemptyset(&stop);
              sigaddset(&stop, SIGINT);
              pthread_sigmask(SIG_BLOCK, &stop, nullptr);
              std::atomic<pid_t> tid{0};
              std::atomic<int> waited{-1};  // 0: woken for the stop, 1: for input
              std::thread waiting([&] {
                tid = static_cast<pid_t>(syscall(SYS_gettid));
                waited = sim::WaitForInput() ? 1 : 0;
              });
              pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
              while (tid == 0 || (ThreadState(tid) != 'S' && waited < 0)) usleep(1000);
              raise(SIGINT);  // handled on this thread
              for (int ms = 0; ms < 5000 && waited < 0; ++ms) usleep(1000);
              const bool woken = waited == 0;
              if (waited < 0) {
                const char byte = 'x';
                [[maybe_unused]] const ssize_t n = write(writer, &byte, 1);  // ends the wait
              }
              waiting.join();
              return woken && sim::StopRequested() ? 0 : 1;
            }),
            0);
}

}  // namespace
