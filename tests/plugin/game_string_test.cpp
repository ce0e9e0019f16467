// FStrings the plugin builds: capacity rule, terminator, '?' for non-ASCII, the game's allocator.
#include "admin/game_string.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/game/fmemory.h"
#include "support/test_host.h"

namespace Quillomarvence {
namespace {

// Every test runs against a fresh host with the game published.
class game_string_test : public testing::Test {
 protected:
  qm_test::TestHost host_;
};

TEST_F(game_string_test, capacity_follows_growth_rule) {
  // Above 4 the rows fit count + count * 3 / 8 + 16 in integer division: 5 gives 5 + 1 + 16 = 22,
  // and 100 gives 100 + 37 + 16 = 153. Where that sum passes the int32 maximum, the capacity stays
  // at 2147483647.
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {1, 4},
      {4, 4},
      {5, 22},
      {16, 38},
      {22, 46},
      {24, 49},
      {100, 153},
      {1561806277, 2147483646},  // the last count whose capacity still fits
      {1561806278, 2147483647},  // the sum overflows int32
      {2147483647, 2147483647},
  };
  for (const auto& [count, capacity] : cases)
    EXPECT_EQ(GameStringCapacity(count), capacity) << count;
}

// The text has 15 characters, so ArrayNum is 16 with the terminator, and the growth rule turns 16
// into a capacity of 38 two-byte units, 76 bytes.
TEST_F(game_string_test, text_becomes_terminated_units_in_game_memory) {
  const auto before = sim::GetFMemoryCounts();
  FString text = MakeGameString("Reloaded config");
  ASSERT_NE(text.Data, nullptr);
  EXPECT_EQ(text.ArrayNum, 16);
  EXPECT_EQ(text.ArrayMax, 38);
  // The explicit length of 16 keeps the terminator in the comparison; a plain literal would stop
  // before it.
  EXPECT_EQ(std::u16string(text.Data, 16), std::u16string(u"Reloaded config", 16));
  EXPECT_EQ(text.Data[15], u'\0');
  const auto during = sim::GetFMemoryCounts();
  EXPECT_EQ(during.live_allocations, before.live_allocations + 1);
  EXPECT_EQ(during.live_bytes, before.live_bytes + 38 * 2);
  EXPECT_EQ(during.aligned_requests, before.aligned_requests);  // the allocator's own alignment

  // Release must clear the caller's fields as well as free the block, or text would keep a
  // dangling pointer.
  ReleaseGameString(text);
  EXPECT_EQ(text.Data, nullptr);
  EXPECT_EQ(text.ArrayNum, 0);
  EXPECT_EQ(sim::GetFMemoryCounts().live_allocations, before.live_allocations);
}

// 0x7F is the last value copied unchanged. The eight bytes become eight units, so the expected
// length is 9 with the terminator.
TEST_F(game_string_test, bytes_from_0x80_become_question_marks) {
  FString text = MakeGameString("caf\xE9 \x7F\x80\xFF");
  EXPECT_EQ(std::u16string(text.Data, static_cast<std::size_t>(text.ArrayNum)),
            std::u16string(u"caf? \x7F??", 9));
  ReleaseGameString(text);
}

TEST_F(game_string_test, empty_text_takes_no_storage) {
  const auto before = sim::GetFMemoryCounts();
  FString text = MakeGameString("");
  EXPECT_EQ(text.Data, nullptr);
  EXPECT_EQ(text.ArrayNum, 0);
  EXPECT_EQ(text.ArrayMax, 0);
  ReleaseGameString(text);
  // Read after the release, so this covers both calls: neither building nor releasing an empty
  // string may allocate.
  EXPECT_EQ(sim::GetFMemoryCounts().total_allocations, before.total_allocations);
}

}  // namespace
}  // namespace Quillomarvence
