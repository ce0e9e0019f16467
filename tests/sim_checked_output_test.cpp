// CheckedOutput: the first failed write or flush is found once, with the reason the system gave
// for it right after the failing call and whether the reader had closed the pipe, and later writes
// are still tried.
#include "base/checked_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <streambuf>
#include <string>
#include <system_error>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// An earlier call's own system error, left behind: on Windows the error of a pipe whose reader
// left, which ReaderClosedThePipe reads; Linux has no error beside errno.
void LeaveAnEarlierPipeError() {
#ifdef _WIN32
  SetLastError(ERROR_NO_DATA);
#endif
}

// A stream buffer that refuses every write while `refusing`, setting errno as a system write would.
class Device final : public std::streambuf {
 public:
  bool refusing = false;
  int error = ENOSPC;  // 0: a refusal that sets none
  std::string written;

 protected:
  int_type overflow(int_type c) override {
    if (refusing) {
      if (error != 0) errno = error;
      return traits_type::eof();
    }
    written.push_back(traits_type::to_char_type(c));
    return c;
  }
};

// A stream buffer that takes writes and fails its flush while `refusing`, with errno `error`
// (0: a failure that sets none), as a buffered C stream finds a full disk only when it flushes.
class BufferedDevice final : public std::streambuf {
 public:
  bool refusing = false;
  int error = 0;
  int flushes = 0;  // every sync that reached the device

 protected:
  int_type overflow(int_type c) override { return c; }
  int sync() override {
    ++flushes;
    if (!refusing) return 0;
    if (error != 0) errno = error;
    return -1;
  }
};

TEST(sim_checked_output_test, a_failure_is_found_once_and_later_writes_are_tried_again) {
  Device device;
  std::ostream stream(&device);
  base::CheckedOutput output(stream);
  EXPECT_FALSE(output.failed());
  EXPECT_EQ(output.error(), 0);
  stream << "one\n";
  EXPECT_FALSE(output.FlushAndCheck());
  EXPECT_FALSE(output.failed());

  device.refusing = true;
  LeaveAnEarlierPipeError();
  stream << "two\n";
  errno = EINTR;  // what else the program does before it checks changes errno
  EXPECT_TRUE(output.FlushAndCheck());
  EXPECT_TRUE(output.failed());
  EXPECT_EQ(output.reason(), std::generic_category().message(ENOSPC));
  EXPECT_FALSE(output.reader_gone());  // a full disk, whatever an earlier call left
  EXPECT_TRUE(stream.good());

  stream << "three\n";
  EXPECT_FALSE(output.FlushAndCheck());  // said once already

  device.refusing = false;
  stream << "four\n";
  EXPECT_FALSE(output.FlushAndCheck());
  EXPECT_EQ(device.written, "one\nfour\n");
  EXPECT_TRUE(output.failed());
}

// The reason is the failing call's own: neither what errno held before it nor what the program
// changes it to before it checks.
TEST(sim_checked_output_test, a_failed_flush_keeps_its_own_reason_and_whether_the_reader_left) {
  const struct {
    const char* label;
    int error;
    std::string reason;
    bool reader_gone;
  } cases[] = {
      {"a full disk", ENOSPC, std::generic_category().message(ENOSPC), false},
      {"a reader that closed the pipe", EPIPE, "the reader closed the pipe", true},
      {"no reason given", 0, "the system gave no reason", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    BufferedDevice device;
    std::ostream stream(&device);
    base::CheckedOutput output(stream);
    stream << "report\n";
    device.refusing = true;
    device.error = c.error;
    errno = EEXIST;  // an earlier call's failure
    LeaveAnEarlierPipeError();
    stream.flush();
    errno = EINTR;
    EXPECT_TRUE(output.FlushAndCheck());
    EXPECT_TRUE(stream.good());  // the check's own failed flush leaves no mark either
    EXPECT_EQ(output.error(), c.error);
    EXPECT_EQ(output.reason(), c.reason);
    EXPECT_EQ(output.reader_gone(), c.reader_gone);
  }
}

// A failed flush marks the stream, and a marked stream flushes nothing: the next check clears the
// mark first, so that what is still buffered gets its try.
TEST(sim_checked_output_test, a_check_after_a_failed_flush_flushes_again) {
  BufferedDevice device;
  std::ostream stream(&device);
  base::CheckedOutput output(stream);
  device.refusing = true;
  device.error = ENOSPC;
  stream << "report\n";
  stream.flush();
  EXPECT_FALSE(stream.good());
  EXPECT_EQ(device.flushes, 1);
  device.refusing = false;
  EXPECT_TRUE(output.FlushAndCheck());
  EXPECT_EQ(device.flushes, 2);
  EXPECT_TRUE(stream.good());
}

// The stream gets its own buffer back when the check ends, and writes to it again.
TEST(sim_checked_output_test, the_stream_gets_its_own_buffer_back_at_the_end) {
  Device device;
  std::ostream stream(&device);
  {
    base::CheckedOutput output(stream);
    EXPECT_NE(stream.rdbuf(), &device);
  }
  EXPECT_EQ(stream.rdbuf(), &device);
  stream << "after\n";
  EXPECT_EQ(device.written, "after\n");
}

// A write or a single character refused with no reason gets none, not an earlier call's.
TEST(sim_checked_output_test, a_refused_write_that_sets_no_error_gets_no_earlier_reason) {
  for (const bool single : {false, true}) {
    SCOPED_TRACE(single ? "one character" : "a string");
    Device device;
    device.refusing = true;
    device.error = 0;
    std::ostream stream(&device);
    base::CheckedOutput output(stream);
    errno = EEXIST;  // an earlier call's failure
    if (single) {
      stream.put('x');
    } else {
      stream << "report\n";
    }
    EXPECT_TRUE(output.FlushAndCheck());
    EXPECT_EQ(output.error(), 0);
    EXPECT_EQ(output.reason(), "the system gave no reason");
  }
}

// What is still buffered is flushed when the check ends.
TEST(sim_checked_output_test, the_end_of_the_check_flushes_the_stream) {
  BufferedDevice device;
  std::ostream stream(&device);
  {
    base::CheckedOutput output(stream);
    stream << "last\n";
    EXPECT_EQ(device.flushes, 0);
  }
  EXPECT_EQ(device.flushes, 1);
}

}  // namespace
