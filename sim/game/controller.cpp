// Chat delivery to a player's controller.
#include "sim/game/controller.h"

#include <stdexcept>
#include <utility>

#include "sim/game/game_text.h"
#include "sim/host/fstring_view.h"

namespace sim {

void ClientServerChatDirectMessage(AShooterPlayerController* controller, FString* text,
                                   FLinearColor color, bool flag) {
  if (controller == nullptr) {
    throw std::logic_error("ClientServerChatDirectMessage: null controller");
  }
  if (text == nullptr) throw std::logic_error("ClientServerChatDirectMessage: null text");
  if (text->ArrayNum < 0 || text->ArrayNum > text->ArrayMax ||
      (text->ArrayNum > 0 && text->Data == nullptr)) {
    throw std::invalid_argument("ClientServerChatDirectMessage: malformed FString (count " +
                                std::to_string(text->ArrayNum) + ", capacity " +
                                std::to_string(text->ArrayMax) + ")");
  }
  ChatLine line;
  line.color = color;
  line.text = base::Utf16ToUtf8(FStringView(*text));
  if (text->ArrayNum > 0) line.units.assign(text->Data, text->Data + text->ArrayNum);
  line.capacity = text->ArrayMax;
  line.flag = flag;
  // A listener takes the line over; only a controller without one keeps its history, so a
  // server's player does not grow with every answer over weeks of uptime.
  if (controller->chat_listener) {
    controller->chat_listener(line);
  } else {
    controller->chat_lines.push_back(std::move(line));
  }
}

}  // namespace sim
