// WriteCode: each page gets its own protection back, and each failing page call is reported by
// name and leaves the bytes and every page's protection as they were.
#include "sim/host/code_patch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "base/system_error.h"
#include "support/code_pages.h"

namespace {

// Writable data, not code: after WriteCode it must still be writable (a writer that left it
// read+execute would make the plain store below fault).
alignas(64) std::array<std::uint8_t, 32> g_buffer{};

// Fakes that fail the calls whose numbers (counted from 1 for each kind) are listed and pass every
// other call to the system.
std::set<int> g_failing_queries;
std::set<int> g_failing_protects;
// A failing protect that changes the protection all the same, as mprotect does when it fails
// part-way through a range.
bool g_failing_protect_applies = false;
int g_queries = 0;
int g_protects = 0;

bool Query(std::uintptr_t page, unsigned& protection, int& error) {
  if (g_failing_queries.contains(++g_queries)) {
    error = EIO;
    return false;
  }
  return sim::SystemPageCalls().query(page, protection, error);
}

bool Protect(std::uintptr_t start, std::size_t size, unsigned protection, int& error) {
  if (!g_failing_protects.contains(++g_protects)) {
    return sim::SystemPageCalls().protect(start, size, protection, error);
  }
  if (g_failing_protect_applies) {
    int ignored = 0;
    sim::SystemPageCalls().protect(start, size, protection, ignored);
  }
  error = EACCES;
  return false;
}

void ResetFakes() {
  g_failing_queries.clear();
  g_failing_protects.clear();
  g_failing_protect_applies = false;
  g_queries = g_protects = 0;
}

const std::array<std::uint8_t, 4> kBytes{1, 2, 3, 4};

enum class Memory {
  kData,       // g_buffer, on a page of writable data
  kCodePages,  // two fresh pages, the first read-only, the second read+execute
};

// Where a case writes kBytes.
struct Layout {
  const char* name;
  Memory memory;
  // Into g_buffer, or from the boundary between the two code pages.
  std::ptrdiff_t offset;
};

constexpr Layout kDataPage{"data_page", Memory::kData, 8};
constexpr Layout kReadOnlyPage{"read_only_page", Memory::kCodePages, -64};
constexpr Layout kReadExecutePage{"read_execute_page", Memory::kCodePages, 8};
// Two bytes on each side, as a patch room that starts after an endbr64 near a page's end.
constexpr Layout kAcrossTwoPages{"across_two_pages", Memory::kCodePages, -2};
constexpr Layout kLayouts[] = {kDataPage, kReadOnlyPage, kReadExecutePage, kAcrossTwoPages};

// The memory of one case, filled with 0xAA, with each page's protection from before the write.
// The code pages have different protections, so a page given the other's protection shows.
class Place {
 public:
  explicit Place(const Layout& layout) : page_(sim::os::PageSize()) {
    if (layout.memory == Memory::kData) {
      g_buffer.fill(0xAA);
      memory_ = g_buffer;
      target_ = g_buffer.data() + layout.offset;
    } else {
      code_ = qm_test::MapPages(2 * page_);
      memory_ = {code_, 2 * page_};
      std::fill(memory_.begin(), memory_.end(), 0xAA);
      Protect(code_, qm_test::ReadOnlyProtection());
      Protect(code_ + page_, qm_test::ReadExecuteProtection());
      target_ = code_ + page_ + layout.offset;
    }
    const auto first = reinterpret_cast<std::uintptr_t>(memory_.data()) & ~(page_ - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(memory_.data() + memory_.size());
    for (auto at = first; at < end; at += page_) {
      pages_.push_back(at);
    }
    own_ = Protections();
  }
  ~Place() {
    if (code_ != nullptr) qm_test::UnmapPages(code_, 2 * page_);
  }
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  std::uint8_t* target() const { return target_; }
  const std::vector<unsigned>& own() const { return own_; }

  // Every page's protection now, as the system reads it.
  std::vector<unsigned> Protections() const {
    std::vector<unsigned> protections;
    for (const std::uintptr_t at : pages_) {
      unsigned protection = 0;
      int error = 0;
      if (!sim::SystemPageCalls().query(at, protection, error)) {
        ADD_FAILURE() << "cannot read the protection of " << at;
      }
      protections.push_back(protection);
    }
    return protections;
  }

  bool Unchanged() const {
    return std::all_of(memory_.begin(), memory_.end(), [](std::uint8_t b) { return b == 0xAA; });
  }

  // kBytes at the target, everything else as it was.
  bool HoldsTheWrite() const {
    const std::size_t at = static_cast<std::size_t>(target_ - memory_.data());
    for (std::size_t i = 0; i < memory_.size(); ++i) {
      const bool written = i >= at && i < at + kBytes.size();
      if (memory_[i] != (written ? kBytes[i - at] : 0xAA)) return false;
    }
    return true;
  }

  // The message names `call` and a range of the pages the write touches.
  void ExpectNamed(const std::string& message, const char* call) const {
    std::smatch match;
    const std::regex pattern(std::string(call) +
                             R"( failed for 0x([0-9a-f]+) \(size=(\d+), error=.+\).*)");
    ASSERT_TRUE(std::regex_match(message, match, pattern)) << message;
    const std::uintptr_t start = std::stoull(match[1], nullptr, 16);
    const std::size_t size = std::stoull(match[2]);
    const auto address = reinterpret_cast<std::uintptr_t>(target_);
    const std::uintptr_t first = address & ~(page_ - 1);
    const std::uintptr_t end = (address + kBytes.size() + page_ - 1) & ~(page_ - 1);
    EXPECT_TRUE(start >= first && start % page_ == 0 && size > 0 && size % page_ == 0 &&
                start + size <= end)
        << message;
  }

 private:
  void Protect(std::uint8_t* page, unsigned protection) {
    int error = 0;
    if (!sim::SystemPageCalls().protect(reinterpret_cast<std::uintptr_t>(page), page_, protection,
                                        error)) {
      ADD_FAILURE() << "cannot protect the test's page: " << base::os::ErrorText(error);
    }
  }

  std::size_t page_;
  std::uint8_t* code_ = nullptr;
  std::span<std::uint8_t> memory_;
  std::uint8_t* target_ = nullptr;
  std::vector<std::uintptr_t> pages_;
  std::vector<unsigned> own_;
};

// What a write through the fakes threw, if anything.
struct Outcome {
  std::optional<std::string> message;
  int code = 0;
};

Outcome WriteThroughFakes(const Place& place) {
  sim::ScopedPageCalls fakes({&Query, &Protect});
  try {
    sim::WriteCode(place.target(), kBytes);
  } catch (const std::system_error& error) {
    return {error.what(), error.code().value()};
  }
  return {};
}

bool SaysLeftChanged(const std::string& message) {
  return message.find("is left changed") != std::string::npos;
}

class code_patch_test : public testing::Test {
 protected:
  void SetUp() override {
    g_buffer.fill(0xAA);
    ResetFakes();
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

// Every page call a write makes fails in turn, the first, the second, and so on: the call is named
// with the pages it was for, the bytes stay as they were and every page has its own protection.
// The first call number the write no longer reaches ends the row: that write succeeds.
TEST_F(code_patch_test, each_failing_page_call_leaves_the_bytes_and_the_protections_as_they_were) {
  const struct {
    const char* name;
    bool query;    // the failing call is a query, else a protect
    bool applies;  // a failing protect changes the protection all the same
  } kinds[] = {
      {"query_refused", true, false},
      {"protect_refused", false, false},
      {"protect_changed_then_failed", false, true},
  };
  for (const Layout& layout : kLayouts) {
    for (const auto& kind : kinds) {
      for (int n = 1;; ++n) {
        SCOPED_TRACE(std::string(layout.name) + ", " + kind.name + ", call " + std::to_string(n));
        ASSERT_LE(n, 32) << "the write keeps making page calls";
        Place place(layout);
        ResetFakes();
        (kind.query ? g_failing_queries : g_failing_protects) = {n};
        g_failing_protect_applies = kind.applies;
        const Outcome outcome = WriteThroughFakes(place);
        EXPECT_EQ(place.Protections(), place.own());
        if (!outcome.message) {
          EXPECT_LT(kind.query ? g_queries : g_protects, n) << "a failed call went unreported";
          EXPECT_TRUE(place.HoldsTheWrite());
          break;
        }
        EXPECT_TRUE(place.Unchanged());
        place.ExpectNamed(*outcome.message,
                          kind.query ? sim::os::QueryCallName() : sim::os::ProtectCallName());
      }
    }
  }
}

// Any two protect calls refused: the write is taken back, or it is left in place and the error
// says so (the caller reads the code back to know what it now holds).
TEST_F(code_patch_test, two_refused_calls_take_the_write_back_or_say_the_code_was_left_changed) {
  for (const Layout& layout : kLayouts) {
    bool first_reached = true;
    for (int first = 1; first_reached; ++first) {
      for (int second = first + 1;; ++second) {
        SCOPED_TRACE(std::string(layout.name) + ", calls " + std::to_string(first) + " and " +
                     std::to_string(second));
        ASSERT_LE(second, 32) << "the write keeps making page calls";
        Place place(layout);
        ResetFakes();
        g_failing_protects = {first, second};
        const Outcome outcome = WriteThroughFakes(place);
        if (g_protects < first) {
          EXPECT_FALSE(outcome.message) << *outcome.message;
          EXPECT_TRUE(place.HoldsTheWrite());
          first_reached = false;
          break;
        }
        ASSERT_TRUE(outcome.message) << "a failed call went unreported";
        place.ExpectNamed(*outcome.message, sim::os::ProtectCallName());
        EXPECT_TRUE(SaysLeftChanged(*outcome.message) ? place.HoldsTheWrite() : place.Unchanged())
            << *outcome.message;
        if (g_protects < second) break;
      }
    }
  }
}

// The calls of a write, counted: one makes its pages writable, then one per page gives that page
// its protection back; after a refusal there, one makes the pages writable again to take the copy
// back. When that is refused as well the copy stays, the error says so, and the pages still get
// their own protections back.
TEST_F(code_patch_test, a_write_that_cannot_be_taken_back_is_reported_as_left_changed) {
  const struct {
    const Layout& layout;
    std::set<int> failing;
  } cases[] = {
      {kDataPage, {2, 3}},
      {kReadOnlyPage, {2, 3}},
      {kAcrossTwoPages, {2, 4}},  // the first page refused, the second given back
      {kAcrossTwoPages, {3, 4}},  // the first given back (read-only), the second refused
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.layout.name) + ", calls " + std::to_string(*c.failing.begin()) +
                 " and " + std::to_string(*c.failing.rbegin()));
    Place place(c.layout);
    ResetFakes();
    g_failing_protects = c.failing;
    const Outcome outcome = WriteThroughFakes(place);
    ASSERT_TRUE(outcome.message);
    EXPECT_TRUE(SaysLeftChanged(*outcome.message)) << *outcome.message;
    EXPECT_EQ(outcome.code, EACCES);
    EXPECT_TRUE(place.HoldsTheWrite());
    EXPECT_EQ(place.Protections(), place.own());
  }
}

TEST_F(code_patch_test, the_error_carries_the_system_code) {
  sim::ScopedPageCalls fakes({&Query, &Protect});
  g_failing_protects = {1};
  try {
    sim::WriteCode(g_buffer.data(), std::array<std::uint8_t, 1>{7});
    FAIL() << "no exception";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), EACCES);
  }
}

}  // namespace
