// Chat lines through "AShooterPlayerController.ClientServerChatDirectMessage".
#include "admin/chat.h"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "admin/game_string.h"
#include "host/ark_api.h"

namespace Quillomarvence {

// Built on the first call, which the language guards against concurrent callers; the reference
// stays good for the rest of the program.
const std::array<float, 256>& SrgbToLinearTable() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
      const double encoded = static_cast<double>(i) / 255.0;
      // The sRGB curve is linear near black and a power above it: channel 10 (0.0392) is divided
      // by 12.92 to give about 0.003, channel 11 (0.0431) already takes the power.
      const double linear =
          encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
      values[i] = static_cast<float>(linear);
    }
    return values;
  }();
  return table;
}

FLinearColor ToLinearColor(ChatColor color) {
  const auto& table = SrgbToLinearTable();
  constexpr float kAlphaScale = 1.0f / 255.0f;
  return FLinearColor{table[color.R], table[color.G], table[color.B],
                      static_cast<float>(color.A) * kAlphaScale};
}

void SendChatToPlayer(AShooterPlayerController* controller, ChatColor color,
                      std::string_view text) {
  if (controller == nullptr) return;
  const std::string formatted = fmt::format(fmt::runtime(text));
  ScopedGameString message(formatted);
  // The cast is unchecked, so the function type must match the game's signature exactly. `message`
  // is passed by address and has to outlive the call.
  const auto chat = reinterpret_cast<Game::ClientServerChatDirectMessageFn>(
      ArkApi::GetAddress("AShooterPlayerController.ClientServerChatDirectMessage"));
  chat(controller, &message.get(), ToLinearColor(color), false);
}

}  // namespace Quillomarvence
