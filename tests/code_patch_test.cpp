// WriteCode: each page gets its own protection back, and each failing page call is reported by
// name and leaves the bytes as they were.
#include "sim/host/code_patch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <regex>
#include <string>
#include <system_error>

namespace {

// Writable data, not code: after WriteCode it must still be writable (a writer that left it
// read+execute would make the plain store below fault).
alignas(64) std::array<std::uint8_t, 32> g_buffer{};

// Fakes that fail the n-th call of their kind and pass every other call to the system.
int g_fail_query_at = 0;
int g_fail_protect_at = 0;
int g_queries = 0;
int g_protects = 0;

bool Query(std::uintptr_t page, unsigned& protection, int& error) {
  if (++g_queries == g_fail_query_at) {
    error = EIO;
    return false;
  }
  return sim::SystemPageCalls().query(page, protection, error);
}

bool Protect(std::uintptr_t start, std::size_t size, unsigned protection, int& error) {
  if (++g_protects == g_fail_protect_at) {
    error = EACCES;
    return false;
  }
  return sim::SystemPageCalls().protect(start, size, protection, error);
}

class code_patch_test : public testing::Test {
 protected:
  void SetUp() override {
    g_buffer.fill(0xAA);
    g_queries = g_protects = g_fail_query_at = g_fail_protect_at = 0;
  }
};

TEST_F(code_patch_test, writes_the_bytes_and_gives_each_page_its_own_protection_back) {
  const std::array<std::uint8_t, 4> bytes{1, 2, 3, 4};
  sim::WriteCode(g_buffer.data() + 8, bytes);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), g_buffer.begin() + 8));
  EXPECT_EQ(g_buffer[7], 0xAA);
  EXPECT_EQ(g_buffer[12], 0xAA);
  g_buffer[0] = 0x55;  // still writable
  EXPECT_EQ(g_buffer[0], 0x55);
}

TEST_F(code_patch_test, a_failing_page_call_is_named_and_leaves_the_bytes_as_they_were) {
  const struct {
    const char* name;
    int fail_query_at;
    int fail_protect_at;
    const char* call;  // the call the message names
  } cases[] = {
      {"protection_unreadable", 1, 0, sim::os::QueryCallName()},
      {"unprotect_refused", 0, 1, sim::os::ProtectCallName()},
      {"restore_refused", 0, 2, sim::os::ProtectCallName()},
  };
  const std::array<std::uint8_t, 4> bytes{1, 2, 3, 4};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    sim::ScopedPageCalls fakes({&Query, &Protect});
    g_fail_query_at = c.fail_query_at;
    g_fail_protect_at = c.fail_protect_at;
    try {
      sim::WriteCode(g_buffer.data(), bytes);
      ADD_FAILURE() << "no exception";
    } catch (const std::system_error& error) {
      const std::string pattern =
          std::string(c.call) + R"( failed for 0x[0-9a-f]+ \(size=\d+, error=.+\).*)";
      EXPECT_TRUE(std::regex_match(error.what(), std::regex(pattern))) << error.what();
    }
    EXPECT_TRUE(
        std::all_of(g_buffer.begin(), g_buffer.end(), [](std::uint8_t b) { return b == 0xAA; }));
    g_buffer[0] = 0x55;  // the page is writable again after every failure
  }
}

TEST_F(code_patch_test, the_error_carries_the_system_code) {
  sim::ScopedPageCalls fakes({&Query, &Protect});
  g_fail_protect_at = 1;
  try {
    sim::WriteCode(g_buffer.data(), std::array<std::uint8_t, 1>{7});
    FAIL() << "no exception";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), EACCES);
  }
}

}  // namespace
