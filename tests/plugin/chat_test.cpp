// Chat lines: colours, the formatter pass, the FString handed to the game, null controllers.
#include "admin/chat.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "sim/game/controller.h"
#include "sim/game/fmemory.h"
#include "support/test_host.h"

namespace Quillomarvence {
namespace {

void ExpectColor(FLinearColor actual, FLinearColor expected) {
  EXPECT_EQ(actual.R, expected.R);
  EXPECT_EQ(actual.G, expected.G);
  EXPECT_EQ(actual.B, expected.B);
  EXPECT_EQ(actual.A, expected.A);
}

// Every test runs against a fresh host with the game published.
class chat_test : public testing::Test {
 protected:
  qm_test::TestHost host_;
};

TEST_F(chat_test, colours_decode_from_srgb) {
  ExpectColor(ToLinearColor(kGreen), {0, 1, 0, 1});
  ExpectColor(ToLinearColor(kRed), {1, 0, 0, 1});
  ExpectColor(ToLinearColor(kBlue), {0, 0, 1, 1});
  const auto& table = SrgbToLinearTable();
  EXPECT_FLOAT_EQ(table[10], static_cast<float>(10.0 / 255.0 / 12.92));  // linear segment
  EXPECT_NEAR(table[128], 0.2158605f, 1e-7f);
  // Alpha stays linear: 128 gives about 0.502 here, while the same byte as a colour channel
  // decodes to about 0.216.
  EXPECT_EQ(ToLinearColor({0, 0, 0, 128}).A, 128.0f * (1.0f / 255.0f));
}

TEST_F(chat_test, line_reaches_the_player_as_a_terminated_game_string) {
  AShooterPlayerController player;
  const auto before = sim::GetFMemoryCounts();
  SendChatToPlayer(&player, kGreen, "Reloaded config");
  ASSERT_EQ(player.chat_lines.size(), 1u);
  const sim::ChatLine& line = player.chat_lines[0];
  EXPECT_EQ(line.text, "Reloaded config");
  // The 15 characters of the text and the terminator.
  EXPECT_EQ(line.units.size(), 16u);
  EXPECT_EQ(line.units.back(), u'\0');
  EXPECT_EQ(line.capacity, 38);
  EXPECT_FALSE(line.flag);
  ExpectColor(line.color, {0, 1, 0, 1});
  const auto after = sim::GetFMemoryCounts();
  EXPECT_EQ(after.live_allocations, before.live_allocations);
  // One buffer is allocated for the line, and the equal live count shows it is released again
  // before the call returns.
  EXPECT_EQ(after.total_allocations, before.total_allocations + 1);
}

TEST_F(chat_test, text_is_a_pattern_without_arguments) {
  AShooterPlayerController player;
  // The formatter runs even though no arguments follow, so doubled braces come out single; the
  // byte E9, not valid UTF-8 by itself, arrives as a question mark.
  SendChatToPlayer(&player, kBlue, "{{braces}} and caf\xE9");
  ASSERT_EQ(player.chat_lines.size(), 1u);
  EXPECT_EQ(player.chat_lines[0].text, "{braces} and caf?");

  const auto before = sim::GetFMemoryCounts();
  // The pattern error is thrown before the game string is allocated, so nothing leaks and the
  // player still has only the first line.
  EXPECT_THROW(SendChatToPlayer(&player, kBlue, "lone { brace"), fmt::format_error);
  EXPECT_EQ(player.chat_lines.size(), 1u);
  EXPECT_EQ(sim::GetFMemoryCounts().total_allocations, before.total_allocations);
}

TEST_F(chat_test, null_controller_allocates_and_sends_nothing) {
  const auto before = sim::GetFMemoryCounts();
  // Formatting this text would throw, as the test above shows, so returning quietly proves that
  // the null check comes first.
  SendChatToPlayer(nullptr, kRed, "lone { brace is never formatted");
  EXPECT_EQ(sim::GetFMemoryCounts().total_allocations, before.total_allocations);
}

}  // namespace
}  // namespace Quillomarvence
