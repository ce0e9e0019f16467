// The game allocator's counts, alignment, and its handling of bad frees; FStrings built on it.
#include "sim/game/fmemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "sim/game/game_text.h"
#include "sim/host/fstring_view.h"
#include "sim/host/host_log.h"
#include "support/recording_sink.h"
#include "support/test_host.h"

namespace {

// Every test runs against a fresh host with the game published.
class sim_fmemory_test : public testing::Test {
 protected:
  // gtest builds the fixture anew for each test, so the host is there before the body runs and
  // gone after it. The bodies compare counts with a snapshot of their own, not with zero, so
  // earlier allocations do not matter.
  qm_test::TestHost host_;
};

TEST_F(sim_fmemory_test, counts_follow_allocations_and_frees) {
  const auto before = sim::GetFMemoryCounts();
  void* a = sim::FMemoryMalloc(10, 0);
  // A request for no bytes is still an allocation: it adds one to the live and total counts and
  // nothing to the bytes, and it must be freed like any other.
  void* b = sim::FMemoryMalloc(0, 0);
  auto during = sim::GetFMemoryCounts();
  EXPECT_EQ(during.live_allocations, before.live_allocations + 2);
  EXPECT_EQ(during.live_bytes, before.live_bytes + 10);
  EXPECT_EQ(during.total_allocations, before.total_allocations + 2);
  EXPECT_NE(a, b);

  sim::FMemoryFree(a);
  during = sim::GetFMemoryCounts();
  EXPECT_EQ(during.live_allocations, before.live_allocations + 1);
  // The bytes are back at the start while b is still live, because b counts as 0 bytes.
  EXPECT_EQ(during.live_bytes, before.live_bytes);
  sim::FMemoryFree(b);
  // Freeing null is allowed and not counted: three calls to FMemoryFree raise total_frees by 2.
  sim::FMemoryFree(nullptr);
  const auto after = sim::GetFMemoryCounts();
  EXPECT_EQ(after.live_allocations, before.live_allocations);
  EXPECT_EQ(after.total_frees, before.total_frees + 2);
}

TEST_F(sim_fmemory_test, storage_has_the_alignment_asked_for) {
  // Alignments below that of max_align_t are raised to it: where that is 16, requests for 0, 1, 2
  // and 8 must all land on a multiple of 16, while 64 and 4096 stand as asked.
  for (const std::uint32_t alignment : {0u, 1u, 2u, 8u, 16u, 64u, 4096u}) {
    const auto before = sim::GetFMemoryCounts();
    void* storage = sim::FMemoryMalloc(3, alignment);
    const std::uintptr_t expected =
        alignment < alignof(std::max_align_t) ? alignof(std::max_align_t) : alignment;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(storage) % expected, 0u) << alignment;
    // Only the default (0) is not an alignment request of the caller's own.
    EXPECT_EQ(sim::GetFMemoryCounts().aligned_requests,
              before.aligned_requests + (alignment == 0 ? 0 : 1))
        << alignment;
    sim::FMemoryFree(storage);
  }
  // 24 is a multiple of 8 but not a power of two, so the request throws instead of being rounded.
  EXPECT_THROW(sim::FMemoryMalloc(8, 24), std::invalid_argument);
}

TEST_F(sim_fmemory_test, foreign_and_double_frees_are_logged_not_executed) {
  auto sink = std::make_shared<qm_test::RecordingSink>();
  host_.log().SetSinks({sink});
  int local = 0;
  void* storage = sim::FMemoryMalloc(4, 0);
  sim::FMemoryFree(storage);
  // Taken after the valid free, so that any change in the counts comes from the two bad frees
  // below.
  const auto before = sim::GetFMemoryCounts();
  sim::FMemoryFree(storage);
  sim::FMemoryFree(&local);
  EXPECT_EQ(sim::GetFMemoryCounts().total_frees, before.total_frees);
  EXPECT_EQ(sim::GetFMemoryCounts().live_allocations, before.live_allocations);
  const auto lines = sink->lines();
  // One line for each bad free. The check must stop the test when it fails, since lines[0] is read
  // next.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("[ArkApi][error] FMemory.Free: "), std::string::npos) << lines[0];
}

TEST_F(sim_fmemory_test, game_strings_count_the_terminator_and_give_storage_back) {
  const auto before = sim::GetFMemoryCounts();
  {
    sim::ScopedFString text("h\xC3\xA9llo \xF0\x9F\x98\x80");  // é and an emoji (a surrogate pair)
    const FString& s = *text.get();
    // Counted in UTF-16 units: six for "héllo " with its space, two for the surrogate pair and one
    // for the terminator make 9, although the UTF-8 text has 11 bytes.
    EXPECT_EQ(s.ArrayNum, 9);
    EXPECT_EQ(s.ArrayMax, 9);
    EXPECT_EQ(s.Data[8], u'\0');
    // The view leaves the terminator out, so it has 8 units where ArrayNum says 9.
    EXPECT_EQ(sim::FStringView(s), u"h\u00e9llo \U0001F600");
    EXPECT_EQ(base::Utf16ToUtf8(sim::FStringView(s)), "h\xC3\xA9llo \xF0\x9F\x98\x80");
    EXPECT_EQ(sim::GetFMemoryCounts().live_allocations, before.live_allocations + 1);
  }
  {
    sim::ScopedFString empty("");
    // Empty text takes no storage, not even for a terminator. That is why the total at the end has
    // grown by 1 for two strings.
    EXPECT_EQ(empty.get()->Data, nullptr);
    EXPECT_EQ(empty.get()->ArrayNum, 0);
  }
  const auto after = sim::GetFMemoryCounts();
  EXPECT_EQ(after.live_allocations, before.live_allocations);
  EXPECT_EQ(after.total_allocations, before.total_allocations + 1);
}

TEST_F(sim_fmemory_test, text_conversions_replace_what_they_cannot_carry) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case to_utf16[] = {
      {"plain", u"plain"},
      {"\xFF", u"\uFFFD"},                      // not a lead byte
      {"\xC3", u"\uFFFD"},                      // cut short
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
  };
  // In the malformed cases each byte gives one U+FFFD, so the three bytes of an encoded surrogate
  // give three. Only "plain" is valid UTF-8, which the second check relies on.
  for (const Case& c : to_utf16) {
    EXPECT_EQ(base::Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(base::IsValidUtf8(c.utf8), c.utf8 == "plain") << c.utf8;
  }
  const std::u16string lone_high(1, static_cast<char16_t>(0xD800));
  EXPECT_EQ(base::Utf16ToUtf8(lone_high + u"x"), "\xEF\xBF\xBDx");
  // The count claims 5 units but there is no data; the view must come out empty rather than read
  // through null.
  const FString malformed{nullptr, 5, 5};
  EXPECT_TRUE(sim::FStringView(malformed).empty());
}

}  // namespace
