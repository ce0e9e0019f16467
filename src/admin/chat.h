// Coloured chat lines to one player through the game's own chat function.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "host/game_types.h"

namespace Quillomarvence {

// A chat colour as four 8-bit sRGB channels.
struct ChatColor {
  std::uint8_t R;
  std::uint8_t G;
  std::uint8_t B;
  std::uint8_t A;
};

inline constexpr ChatColor kGreen{0, 255, 0, 255};
inline constexpr ChatColor kRed{255, 0, 0, 255};
inline constexpr ChatColor kBlue{0, 0, 255, 255};

// The sRGB-decoded value of each 8-bit channel value.
const std::array<float, 256>& SrgbToLinearTable();

// R, G and B decoded from sRGB through the table, A times the float 1/255.
FLinearColor ToLinearColor(ChatColor color);

// Shows `text` to the player in `color`. Nothing happens for a null controller. The text is a
// format pattern without arguments: "{{" stands for a brace, and a lone brace throws
// fmt::format_error before anything is built or sent.
void SendChatToPlayer(AShooterPlayerController* controller, ChatColor color, std::string_view text);

}  // namespace Quillomarvence
