// The stand-in game's player controllers and their chat.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/game_types.h"

namespace sim {

// One chat line as a controller received it.
struct ChatLine {
  FLinearColor color{};
  std::string text;             // the characters before the terminator, as UTF-8
  std::vector<char16_t> units;  // the FString's ArrayNum units as sent, terminator included
  std::int32_t capacity = 0;    // the FString's ArrayMax
  bool flag = false;
};

}  // namespace sim

// A player's controller. Every chat line it receives goes to `chat_listener` when one is set, and
// is kept in `chat_lines` otherwise.
struct APlayerController {
  std::vector<sim::ChatLine> chat_lines;
  std::function<void(const sim::ChatLine&)> chat_listener;
};

// The game's player controller; its APlayerController part sits at offset 0, so plugins may pass
// the pointer on as either type.
struct AShooterPlayerController : APlayerController {};

namespace sim {

// "AShooterPlayerController.ClientServerChatDirectMessage": delivers `text` to `controller`.
// Neither pointer may be null (std::logic_error) and the FString header must be well formed
// (count within 0..capacity, storage for a positive count), or std::invalid_argument.
void ClientServerChatDirectMessage(AShooterPlayerController* controller, FString* text,
                                   FLinearColor color, bool flag);

}  // namespace sim
