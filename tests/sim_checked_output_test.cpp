// CheckedOutput: the first failed write is found once, with the reason the system gave for it, and
// later writes are still tried.
#include "sim/console/checked_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <streambuf>
#include <string>
#include <system_error>

namespace {

// A stream buffer that refuses every write while `refusing`, setting errno as a system write would.
class Device final : public std::streambuf {
 public:
  bool refusing = false;
  std::string written;

 protected:
  int_type overflow(int_type c) override {
    if (refusing) {
      errno = ENOSPC;
      return traits_type::eof();
    }
    written.push_back(traits_type::to_char_type(c));
    return c;
  }
};

TEST(sim_checked_output_test, a_failure_is_found_once_and_later_writes_are_tried_again) {
  Device device;
  std::ostream stream(&device);
  sim::CheckedOutput output(stream);
  stream << "one\n";
  EXPECT_FALSE(output.FlushAndCheck());
  EXPECT_FALSE(output.failed());

  device.refusing = true;
  stream << "two\n";
  errno = EINTR;  // what else the program does before it checks changes errno
  EXPECT_TRUE(output.FlushAndCheck());
  EXPECT_TRUE(output.failed());
  EXPECT_EQ(output.reason(), std::generic_category().message(ENOSPC));
  EXPECT_TRUE(stream.good());

  stream << "three\n";
  EXPECT_FALSE(output.FlushAndCheck());  // said once already

  device.refusing = false;
  stream << "four\n";
  EXPECT_FALSE(output.FlushAndCheck());
  EXPECT_EQ(device.written, "one\nfour\n");
  EXPECT_TRUE(output.failed());
}

}  // namespace
